/*
 * Works down a path from its first component, so each parent exists before its child is made, and
 * flushes the parent after each successful mkdir.
 */
#include "base/files/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files/unique_fd.hpp"
#include "base/os_error.hpp"

namespace base {

namespace fs = std::filesystem;

Result<void> create_folders(const fs::path& folder, mode_t mode) {
    fs::path prefix;
    for (const fs::path& part : folder) {
        const fs::path parent = prefix;
        prefix /= part;
        if (::mkdir(prefix.c_str(), mode) == 0) {
            // The first part of a relative path has no parent to open: for "a/b", "." is flushed
            // once "a" is made, then "a" once "a/b" is.
            flush_folder_entries(parent.empty() ? fs::path(".") : parent);
            continue;
        }
        // Copied now because the stat below may overwrite errno.
        const int failure = errno;
        struct stat status {};
        if (failure == EEXIST && ::stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        return error(os_error_text(failure == EEXIST ? ENOTDIR : failure));
    }
    return {};
}

void flush_folder_entries(const fs::path& folder) {
    const UniqueFd descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor) flush_folder_entries(descriptor.get());
}

void flush_folder_entries(int folder) { ::fsync(folder); }

}  // namespace base
