#include "base/files/own_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <compare>
#include <cstdint>
#include <mutex>
#include <set>

#include "base/files/folder_walk.hpp"
#include "base/files/unique_fd.hpp"

namespace base {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kGroupAndOthers = 077;

// A folder as the process has seen it. The time it was made tells a folder apart from a
// later one that was given the number of a removed one (where the file system records it).
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t made_seconds = 0;
    std::uint32_t made_nanoseconds = 0;
    auto operator<=>(const FolderIdentity&) const = default;
};

// Whether this is the first time in the process that the folder is seen. The bridges'
// commands and the local bridge's server thread open the same folders.
bool first_use(int folder, const struct stat& status) {
    FolderIdentity identity{status.st_dev, status.st_ino};
    struct statx made {};
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_BTIME, &made) == 0 && (made.stx_mask & STATX_BTIME) != 0) {
        identity.made_seconds = made.stx_btime.tv_sec;
        identity.made_nanoseconds = made.stx_btime.tv_nsec;
    }
    static std::mutex guard;
    static std::set<FolderIdentity> seen;
    const std::lock_guard lock(guard);
    return seen.insert(identity).second;
}

bool owned_and_open_to_others(const struct stat& status) {
    return status.st_uid == ::geteuid() && (status.st_mode & kGroupAndOthers) != 0;
}

void keep_file_private(int folder, const char* name) {
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        !owned_and_open_to_others(status)) {
        return;
    }
    // What is changed is what was opened: a link or anything else put in its place since
    // is refused or left alone.
    const UniqueFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || !owned_and_open_to_others(status)) return;
    // Tightening is a courtesy to what others wrote open: a file that cannot be changed is
    // still the user's and is used as it is.
    (void)::fchmod(file.get(), kPrivateFileMode);
}

}  // namespace

void keep_own_folder_private(int folder) {
    struct stat status {};
    if (::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return;
    if (!first_use(folder, status)) return;
    // As for each file: a folder that cannot be tightened or listed is used as it is.
    if ((status.st_mode & kGroupAndOthers) != 0) (void)::fchmod(folder, kPrivateFolderMode);
    (void)walk_entries(folder, [folder](const char* name) { keep_file_private(folder, name); });
}

}  // namespace base
