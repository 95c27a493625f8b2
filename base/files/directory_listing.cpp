/*
 * Opens a folder's directory stream, from a descriptor or a path, and hands ownership to a
 * `DirectoryListing`, whose `next` then steps through the stream and skips the dot entries.
 */
#include "base/files/directory_listing.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "base/files/unique_fd.hpp"
#include "base/os_error.hpp"

namespace base {

Result<DirectoryListing> DirectoryListing::of(int folder) {
    UniqueFd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed) return error(os_error_text(errno));
    DIR* directory = ::fdopendir(listed.get());
    // A failed `fdopendir` has not taken the descriptor, so `listed` still closes it on return;
    // releasing it any earlier would leak it here.
    if (directory == nullptr) return error(os_error_text(errno));
    (void)listed.release();  // the stream closes it now
    return DirectoryListing(directory);
}

Result<DirectoryListing> DirectoryListing::at(const std::filesystem::path& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return error(os_error_text(errno));
    return DirectoryListing(directory);
}

const char* DirectoryListing::next() {
    while (const dirent* entry = ::readdir(directory_.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry->d_name;
    }
    return nullptr;
}

}  // namespace base
