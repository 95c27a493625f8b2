#pragma once
// The updater: the check against the static manifest, and the download, verification,
// unpacking and switch of a newer version into the per-user installation. GTK-free; the
// shell runs both on a worker thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "updater/https_fetch.hpp"
#include "updater/install_layout.hpp"
#include "updater/manifest.hpp"

namespace updater {

struct Settings {
    std::string manifest_url;
    /** The base64 text of the minisign public key; empty turns updates off. */
    std::string public_key;
    std::string current_version;
    /** The local data folder, which holds the installation. */
    std::filesystem::path local_data_folder;
    /** The running executable, resolved. */
    std::filesystem::path executable;
    /** A certificate file to trust instead of the system's (loopback tests). */
    std::optional<std::filesystem::path> trusted_certificates;
    /** A package download that moves slower than this for its whole period fails. */
    LowSpeedLimit download_stall{1024, std::chrono::seconds(30)};
    /** Sees each flush and rename of the unpack and the switch (tests). */
    DiskTrace disk_trace;
};

struct Progress {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::size_t chunk_length)> chunk;
};

/** The newer release the manifest offers; none when it offers this version or an older one. */
base::Result<std::optional<Release>> check(const Settings& settings, std::chrono::milliseconds time_limit,
                                           const std::atomic<bool>* cancelled = nullptr);

/**
 * Downloads `release` beside the installation, verifies it against the key, unpacks it as
 * its own version folder and makes it current. Until the switch the installation is as it
 * was; the running version's folder stays until the next start.
 */
base::Result<void> download_and_install(const Settings& settings, const Release& release, const Progress& progress,
                                        const std::atomic<bool>* cancelled = nullptr);

inline constexpr const char* kUpdatesOff = "Updates are turned off in this build of Orvane: it has no update key.";
inline constexpr const char* kUnsignedVersion = "The update's signature does not name the version it is for.";
inline constexpr const char* kUnsignedPlatform = "The update's signature does not name the platform it is for.";
inline constexpr const char* kNotInstalled =
    "This copy of Orvane does not run from its installation for this user, so it cannot replace itself.";

/** The largest package accepted. */
inline constexpr std::uint64_t kPackageSizeLimit = 2ull << 30;

}  // namespace updater
