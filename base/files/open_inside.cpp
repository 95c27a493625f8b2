#include "base/files/open_inside.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/os_error.hpp"

namespace base {

namespace fs = std::filesystem;

namespace {

// The kernel's own check: any resolution that leaves the folder gives EXDEV.
int open_beneath(int folder, const std::string& name, int flags) {
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
}

// Where openat2 is not available (an old kernel or a filter), and for an absolute link that
// openat2 refuses although it leads back inside: resolve the whole path and require the
// result to lie inside the resolved folder.
int open_inside_by_resolving(const fs::path& folder, const std::string& name, int flags) {
    using Owned = std::unique_ptr<char, decltype(&std::free)>;
    const Owned real_folder(::realpath(folder.c_str(), nullptr), &std::free);
    if (real_folder == nullptr) return -1;
    const Owned real_item(::realpath((folder / name).c_str(), nullptr), &std::free);
    if (real_item == nullptr) return -1;
    std::string prefix = real_folder.get();
    if (prefix != "/") prefix += "/";
    const std::string_view item(real_item.get());
    if (item != real_folder.get() && item.substr(0, prefix.size()) != prefix) {
        errno = EXDEV;
        return -1;
    }
    return ::open(real_item.get(), flags | O_NOFOLLOW);
}

}  // namespace

Result<UniqueFd> open_inside(const fs::path& folder, const std::string& name, int flags) {
    if (folder.native().find('\0') != std::string::npos || name.find('\0') != std::string::npos) {
        return error(ErrorKind::Open, os_error_text(EINVAL));
    }
    const fs::path opened_folder = folder.empty() ? fs::path(".") : folder;
    const UniqueFd folder_descriptor(::open(opened_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_descriptor) return error(ErrorKind::Open, os_error_text(errno));
    UniqueFd item(open_beneath(folder_descriptor.get(), name, flags));
    int failure = item ? 0 : errno;
    if (!item && (failure == ENOSYS || failure == EPERM || failure == EXDEV)) {
        item = UniqueFd(open_inside_by_resolving(opened_folder, name, flags));
        failure = item ? 0 : errno;
    }
    if (failure == EXDEV) return error(ErrorKind::Outside, os_error_text(EXDEV));
    if (!item) return error(ErrorKind::Open, os_error_text(failure));
    return item;
}

}  // namespace base
