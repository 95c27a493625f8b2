/*
 * Keeps each installed version in a folder of its own and selects one through the symbolic link
 * `current`. unpack_version prepares a package under a temporary name and renames it into place,
 * switch_current then points the link at it, and remove_replaced_versions clears away what is no
 * longer used. They need to run in that order, since switching does not check that the version
 * folder exists. New content is flushed before the rename that makes it visible.
 */
#include "updater/install_layout.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/files/unique_fd.hpp"
#include "base/os_error.hpp"
#include "base/process/child_process.hpp"

namespace updater {

namespace fs = std::filesystem;

namespace {

// Temporary names start with these prefixes so that leftovers of an interrupted update can be
// recognised. Link and download names are matched in the root folder; unpack folders lie among the
// versions and are removed there like any unused version.
constexpr std::string_view kUnpackPrefix = ".unpack-";
constexpr std::string_view kDownloadPrefix = ".download-";
constexpr std::string_view kLinkPrefix = ".current-";

// The mode is set separately because create_directories leaves an existing folder's mode alone and
// applies the umask to a new one. Only the last folder of the path gets 0700.
base::Result<void> make_private_folder(const fs::path& folder) {
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) return base::error("The installation folder could not be made: " + base::os_error_text(failure));
    ::chmod(folder.c_str(), 0700);
    return {};
}

// The folder `current` names, resolved; empty when there is none.
fs::path current_target(const InstallLayout& layout) {
    std::error_code failure;
    // canonical fails for a missing link and also for one whose target is gone, so both give an
    // empty path.
    fs::path target = fs::canonical(layout.current(), failure);
    return failure ? fs::path() : target;
}

bool same_folder(const fs::path& one, const fs::path& other) {
    std::error_code failure;
    // Compares the folders themselves rather than their spelling. An empty path or a failed lookup
    // counts as different, so an absent `current` matches nothing.
    return !one.empty() && !other.empty() && fs::equivalent(one, other, failure);
}

// Flushes one file or folder to disk; links are left to their folder's flush.
base::Result<void> flush(const fs::path& path, const DiskTrace& trace) {
    // fsync needs no write access, so a read-only descriptor serves for files and folders alike.
    // Flushing a folder makes the names inside it durable, which flushing the files alone does
    // not.
    const base::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor || ::fsync(descriptor.get()) != 0) {
        return base::error("The update could not be written to disk: " + base::os_error_text(errno));
    }
    if (trace) trace("flush " + path.native());
    return {};
}

// Every regular file and folder inside `folder`, then `folder` itself.
base::Result<void> flush_tree(const fs::path& folder, const DiskTrace& trace) {
    std::error_code failure;
    // The iterator does not descend into linked folders, so the walk stays inside `folder`. An
    // iteration error ends the loop and is reported after it.
    for (fs::recursive_directory_iterator entry(folder, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        const fs::file_status status = entry->symlink_status();
        if (fs::is_regular_file(status) || fs::is_directory(status)) OV_TRY_VOID(flush(entry->path(), trace));
    }
    if (failure) return base::error("The update could not be written to disk: " + base::os_error_text(failure));
    return flush(folder, trace);
}

// A package's files keep what their owner may do and what others may read and run, never
// more: a setuid, setgid or sticky bit, or write access for the group or others, as packed,
// would let another user change the program or run it with this user's rights.
base::Result<void> limit_modes(const fs::path& folder) {
    // For example, a file packed as 04775 ends up as 0755: the setuid bit and group write go, the
    // rest stays.
    constexpr mode_t kTakenAway = S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH;
    std::error_code failure;
    for (fs::recursive_directory_iterator entry(folder, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        struct stat status {};
        if (::lstat(entry->path().c_str(), &status) != 0) return base::error(base::os_error_text(errno));
        // Links are skipped because chmod would follow them and change their target instead.
        if (S_ISLNK(status.st_mode) || (status.st_mode & kTakenAway) == 0) continue;
        if (::chmod(entry->path().c_str(), status.st_mode & 07777 & ~kTakenAway) != 0) {
            return base::error(base::os_error_text(errno));
        }
    }
    if (failure) return base::error(base::os_error_text(failure));
    return {};
}

// The trace is called only after the rename succeeded, so it records steps that took effect, in
// order.
base::Result<void> rename_traced(const fs::path& from, const fs::path& to, const DiskTrace& trace) {
    if (::rename(from.c_str(), to.c_str()) != 0) return base::error(base::os_error_text(errno));
    if (trace) trace("rename " + from.native() + " -> " + to.native());
    return {};
}

}  // namespace

InstallLayout install_layout(const fs::path& local_data_folder) { return InstallLayout{local_data_folder / "install"}; }

// Works on the text of `executable`, so the caller must pass a resolved path.
// <versions>/1.2.0/bin/orvane gives <versions>/1.2.0, while a path that goes through the `current`
// link gives nothing.
std::optional<fs::path> running_version_folder(const InstallLayout& layout, const fs::path& executable) {
    std::error_code failure;
    const fs::path versions = fs::canonical(layout.versions(), failure);
    if (failure) return std::nullopt;
    // <versions>/<version>/bin/orvane
    const fs::path folder = executable.parent_path().parent_path();
    if (folder.parent_path() != versions || executable.parent_path().filename() != "bin") return std::nullopt;
    return folder;
}

base::Result<void> unpack_version(const InstallLayout& layout, const fs::path& package, std::string_view version,
                                  const fs::path& keep, const DiskTrace& trace) {
    OV_TRY_VOID(make_private_folder(layout.versions()));
    // Staging lies in the versions folder so that the later rename stays on one file system.
    // mkdtemp replaces the X characters in place and creates the folder with mode 0700.
    std::string pattern = (layout.versions() / (std::string(kUnpackPrefix) + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return base::error("The update could not be unpacked: " + base::os_error_text(errno));
    }
    const fs::path staging(pattern);
    std::error_code ignored;
    // Failures between here and the rename go through this helper, so no half-unpacked folder is
    // left behind.
    auto fail = [&](std::string text) -> base::Result<void> {
        fs::remove_all(staging, ignored);
        return base::error(std::move(text));
    };

    base::ChildOptions tar;
    tar.program = "/usr/bin/tar";
    // The unpacked files belong to the current user and their modes pass through the umask.
    // --no-overwrite-dir keeps the staging folder's own mode when the package has an entry for its
    // top folder.
    tar.arguments = {"--extract", "--gzip", "--file", package.native(), "--directory", staging.native(),
                     "--no-same-owner", "--no-same-permissions", "--no-overwrite-dir"};
    tar.time_limit = std::chrono::minutes(10);
    auto outcome = base::run_child(tar);
    if (!outcome) return fail("The update could not be unpacked: " + outcome.error());
    if (!outcome->succeeded()) {
        return fail("The update could not be unpacked (" + outcome->describe() + "): " + outcome->standard_error);
    }
    struct stat status{};
    const fs::path executable = staging / "bin" / "orvane";
    // lstat does not follow a link in the last part of the path, so bin/orvane must itself be a
    // regular file that its owner may run.
    if (::lstat(executable.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IXUSR) == 0) {
        return fail("The update package holds no Orvane program.");
    }
    // Modes are limited before the flush so that the flush covers them too. Both come before the
    // rename, so the version's final name does not appear ahead of its content.
    if (auto limited = limit_modes(staging); !limited) return fail("The update could not be unpacked: " + limited.error());
    if (auto flushed = flush_tree(staging, trace); !flushed) return fail(flushed.error());

    const fs::path target = layout.version_folder(version);
    // symlink_status also notices a link whose target is missing, which would otherwise be taken
    // for a free name.
    if (fs::exists(fs::symlink_status(target, ignored))) {
        // A version that is current or equal to `keep` must not be deleted under a program using
        // it. Any other folder of that name is replaced, and must go first because a folder cannot
        // be renamed onto one that has content.
        if (same_folder(target, current_target(layout)) || same_folder(target, keep)) {
            return fail("Version " + std::string(version) + " is already installed.");
        }
        fs::remove_all(target, ignored);
    }
    if (auto renamed = rename_traced(staging, target, trace); !renamed) {
        return fail("The update could not be put in place: " + renamed.error());
    }
    // Makes the rename itself durable. If that fails, the new folder is removed again, so a
    // reported failure does not leave this version in place.
    if (auto flushed = flush(layout.versions(), trace); !flushed) {
        fs::remove_all(target, ignored);
        return flushed;
    }
    return {};
}

// The new link is made under a temporary name and renamed over `current`. rename replaces the old
// link in one step, so there is no moment without a current version.
base::Result<void> switch_current(const InstallLayout& layout, std::string_view version, const DiskTrace& trace) {
    std::string pattern = (layout.root / (std::string(kLinkPrefix) + "XXXXXX")).native();
    // A fresh name for the new link; mkstemp reserves it, the link then takes its place.
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return base::error("The update could not be switched in: " + base::os_error_text(errno));
    ::close(descriptor);
    ::unlink(pattern.c_str());
    // The target is relative to the link's own folder, so the link still works if the whole
    // installation folder is moved.
    const std::string target = "versions/" + std::string(version);
    if (::symlink(target.c_str(), pattern.c_str()) != 0) {
        return base::error("The update could not be switched in: " + base::os_error_text(errno));
    }
    if (auto renamed = rename_traced(pattern, layout.current(), trace); !renamed) {
        ::unlink(pattern.c_str());
        return base::error("The update could not be switched in: " + renamed.error());
    }
    // The new version is current already: a failed flush of the rename is not reported.
    [[maybe_unused]] auto flushed = flush(layout.root, trace);
    return {};
}

// Keeps the current version and the running one, which differ after a switch until the program
// restarts. It must not run during an unpack or a download, because their temporary files are
// deleted as well.
void remove_replaced_versions(const InstallLayout& layout, const fs::path& running) {
    const fs::path current = current_target(layout);
    std::error_code failure;
    for (fs::directory_iterator entry(layout.versions(), failure), end; !failure && entry != end;
         entry.increment(failure)) {
        const fs::path path = entry->path();
        if (same_folder(path, current) || same_folder(path, running)) continue;
        std::error_code ignored;
        // A folder that cannot be removed is passed over and stays for the next call to try.
        fs::remove_all(path, ignored);
    }
    for (fs::directory_iterator entry(layout.root, failure), end; !failure && entry != end; entry.increment(failure)) {
        const std::string name = entry->path().filename().native();
        if (name.starts_with(kLinkPrefix) || name.starts_with(kDownloadPrefix)) {
            std::error_code ignored;
            // remove deletes a leftover link itself and leaves the version folder it points to
            // alone.
            fs::remove(entry->path(), ignored);
        }
    }
}

}  // namespace updater
