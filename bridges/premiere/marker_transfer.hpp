#pragma once
// Marker files for Premiere, written by name into `Premiere Transfers` in the local data
// folder. Nothing in the application reads them back.

#include <filesystem>
#include <string>

#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace premiere {

inline constexpr const char* kMarkerTransferFolderName = "Premiere Transfers";

/** Writes `content` as `filename` (a plain name ending in ".vlq-markers.json") and returns its path. */
base::Result<std::filesystem::path> prepare_marker_transfer(const base::AppHandle& app, const std::string& filename,
                                                            const std::string& content);

}  // namespace premiere
