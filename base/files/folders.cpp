#include "base/files/folders.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace base {

Result<void> create_folders(const std::filesystem::path& folder, mode_t mode) {
    std::filesystem::path prefix;
    for (const std::filesystem::path& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), mode) == 0) continue;
        const int failure = errno;
        struct stat status {};
        if (failure == EEXIST && ::stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        return error(os_error_text(failure == EEXIST ? ENOTDIR : failure));
    }
    return {};
}

}  // namespace base
