#pragma once
// The two folders every Resolve command works in, both under the home folder named by HOME:
// the bridge folder, where Orvane and the helper scripts leave files for each other, and
// Resolve's per-user script folder that holds the helper.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace resolve {

inline constexpr const char* kHomeUnavailableText = "Your home folder is unavailable.";
inline constexpr const char* kInvalidJobText = "Invalid Resolve job.";
/** The helper generation this application installs. */
inline constexpr int kHelperVersion = 2;

/**
 * `~/.local/share/Orvane/resolve-bridge-v1`, created with its missing parents; on first use
 * made this user's alone with its files when this user owns it.
 */
base::Result<std::filesystem::path> bridge_dir();

/** `~/.local/share/DaVinciResolve/Fusion/Scripts/Utility/Orvane`; nothing is created. */
base::Result<std::filesystem::path> script_dir();

/** At least 8 bytes, each an ASCII letter, digit or "-" (the identifier names files). */
bool is_valid_job_id(std::string_view job_id);

/** Whole seconds since 1970; 0 for a clock set before it. */
std::uint64_t unix_seconds_now();

/** A path as text for the page and for files, bytes that are not UTF-8 replaced. */
std::string path_text(const std::filesystem::path& path);

}  // namespace resolve
