#pragma once
// The Premiere diagnostics file the user can hand on: versions and the transport only, never
// keys, locations, transcripts, source paths, project names or raw errors.

#include <filesystem>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "bridges/premiere/bridge_folder.hpp"

namespace premiere {

/** The platform and processor this build runs on, as the diagnostics name them. */
const char* build_platform();
const char* build_architecture();

/** Writes `diagnostics.json` into the bridge folder and returns its path. */
base::Result<std::filesystem::path> diagnostics(const base::AppHandle& app, const Clock& clock = now);

}  // namespace premiere
