#pragma once
// The per-user installation that the updater can replace without elevation:
//
//   $XDG_DATA_HOME/com.velquist/install/
//     versions/0.1.10/{bin/orvane, share/orvane/...}   one folder per installed version
//     current -> versions/0.1.10                        the version that starts
//
// The desktop entry starts current/bin/orvane. An update is unpacked beside the running
// version and switched in by renaming a new link over `current`, so a start sees either the
// old version or the new one, never half of one. Every file and folder of the new version,
// and the rename that puts it in place, is flushed to disk before `current` is renamed: after
// a power cut `current` never names a version whose files are still empty. Replaced versions
// are removed by the next start, not while they may still be running.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace updater {

struct InstallLayout {
    std::filesystem::path root;

    std::filesystem::path versions() const { return root / "versions"; }
    std::filesystem::path current() const { return root / "current"; }
    std::filesystem::path version_folder(std::string_view version) const { return versions() / version; }
};

/** Told each step that makes the installation durable, in order: "flush <path>", "rename <from> -> <to>". */
using DiskTrace = std::function<void(const std::string& step)>;

/** The layout inside the local data folder. */
InstallLayout install_layout(const std::filesystem::path& local_data_folder);

/** The version folder that `executable` (a resolved path) belongs to, when it runs from the layout. */
std::optional<std::filesystem::path> running_version_folder(const InstallLayout& layout,
                                                            const std::filesystem::path& executable);

/**
 * Unpacks a verified package (a gzip tar of bin/ and share/) into versions/<version>,
 * through a temporary folder beside it; the package must hold an executable bin/orvane.
 * Files and folders get their packed modes without setuid, setgid, sticky bit or group and
 * other write access.
 * A version folder of that name that is neither current nor `keep` is replaced. Returns
 * once the version's files, its folders and its rename into versions/ are on disk.
 */
base::Result<void> unpack_version(const InstallLayout& layout, const std::filesystem::path& package,
                                  std::string_view version, const std::filesystem::path& keep,
                                  const DiskTrace& trace = {});

/** Points `current` at versions/<version> by renaming a new link over it, then flushes the rename. */
base::Result<void> switch_current(const InstallLayout& layout, std::string_view version,
                                  const DiskTrace& trace = {});

/**
 * At start-up: removes every version folder except the one `current` names and `running`,
 * and what an interrupted update left behind. Failures are ignored: a folder that stays is
 * removed by a later start.
 */
void remove_replaced_versions(const InstallLayout& layout, const std::filesystem::path& running);

}  // namespace updater
