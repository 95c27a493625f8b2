#pragma once
// The Premiere diagnostics file the user can hand on: versions, the transport and how many
// connections of other local users the local bridge closed, never keys, locations,
// transcripts, source paths, project names or raw errors.

#include <cstdint>
#include <filesystem>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "bridges/premiere/bridge_folder.hpp"

namespace premiere {

/** The platform and processor this build runs on, as the diagnostics name them. */
const char* build_platform();
const char* build_architecture();

/**
 * Writes `diagnostics.json` into the bridge folder and returns its path;
 * `other_user_connections_closed` is the local bridge's count of this run.
 */
base::Result<std::filesystem::path> diagnostics(const base::AppHandle& app, std::uint64_t other_user_connections_closed,
                                                const Clock& clock = now);

}  // namespace premiere
