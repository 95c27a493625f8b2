#pragma once
// Installation of the helper into Resolve's per-user script folder, and its removal.

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace resolve {

/** config.ov: a Lua chunk returning the bridge folder, the protocol and the helper version. */
std::string helper_config_text(const std::filesystem::path& bridge_folder);

/**
 * Removes the file names of older helper generations and writes config.ov and the three
 * scripts, each replaced whole. Running it again repairs or updates the helper.
 */
base::Result<void> resolve_install();

/** Deletes the older names and the helper files; the folders and the bridge stay. */
base::Result<void> resolve_remove();

}  // namespace resolve
