#pragma once
// Per-user folders on Linux, from the XDG variables and the home folder.

#include <filesystem>

#include "base/result.hpp"

namespace base {

inline constexpr const char* kBundleIdentifier = "com.velquist";

Result<std::filesystem::path> home_folder();
/** `$XDG_DATA_HOME/com.velquist`, default `~/.local/share/com.velquist`. */
Result<std::filesystem::path> local_data_folder();
/** `$XDG_CACHE_HOME/com.velquist`, default `~/.cache/com.velquist`. */
Result<std::filesystem::path> cache_folder();

/**
 * Makes `folder` (and its missing parents) for the application's own use and makes it
 * private to the user (mode 0700). Fails with "Could not make the folder {path}: {os error}"
 * when it cannot be made, is no folder, or cannot be made private.
 */
Result<void> make_private_folder(const std::filesystem::path& folder);
/**
 * The resource folder: `ORVANE_RESOURCE_DIR` when set, else `<build>/resources` when the
 * executable runs from a build tree, else `../share/orvane` beside the executable.
 */
Result<std::filesystem::path> resource_folder();

/** The running executable's path (/proc/self/exe). */
Result<std::filesystem::path> executable_path();

}  // namespace base
