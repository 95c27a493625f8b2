#pragma once
// An application handle for tests: folders inside a temporary root and a log of events.

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/app_handle.hpp"

namespace testing_support {

class FakeAppHandle final : public base::AppHandle {
public:
    explicit FakeAppHandle(std::filesystem::path root);

    void emit(std::string_view event, const base::Json& payload) override;
    base::Result<std::filesystem::path> local_data_folder() const override;
    base::Result<std::filesystem::path> cache_folder() const override;
    base::Result<std::filesystem::path> resource_folder() const override;
    base::Result<std::filesystem::path> home_folder() const override;

    void set_resource_folder(std::filesystem::path folder) { resources_ = std::move(folder); }

    /** Every event so far, in order. */
    std::vector<std::pair<std::string, base::Json>> events() const;

private:
    std::filesystem::path root_;
    std::filesystem::path resources_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, base::Json>> events_;
};

}  // namespace testing_support
