/*
 * Answers folder queries with fixed paths under the test's root, creating nothing on disk, and
 * logs emitted events under a mutex.
 */
#include "tests/support/fake_app_handle.hpp"

namespace testing_support {

// `resources_` is built from `root_` because the parameter has been moved from by then; this needs
// `root_` declared first.
FakeAppHandle::FakeAppHandle(std::filesystem::path root)
    : root_(std::move(root)), resources_(root_ / "resources") {}

void FakeAppHandle::emit(std::string_view event, const base::Json& payload) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
}

base::Result<std::filesystem::path> FakeAppHandle::local_data_folder() const { return root_ / "data" / "com.velquist"; }
base::Result<std::filesystem::path> FakeAppHandle::cache_folder() const { return root_ / "cache" / "com.velquist"; }
base::Result<std::filesystem::path> FakeAppHandle::resource_folder() const { return resources_; }
base::Result<std::filesystem::path> FakeAppHandle::home_folder() const { return root_ / "home"; }

std::vector<std::pair<std::string, base::Json>> FakeAppHandle::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace testing_support
