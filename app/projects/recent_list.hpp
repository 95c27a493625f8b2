#pragma once
// The list of recent projects, kept by Orvane beside the page's own copy in its storage. The
// web engine's storage does not survive a full disk: when it cannot write its database it
// drops it, and the user's list of projects with it. This copy is one small file in the
// local data folder, replaced whole or not at all, so a full disk leaves the last list that
// was written. The page owns its content: a JSON list, stored and answered as it came.

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace app::projects {

/** Far above any real list; it only bounds what one read or write may take. */
inline constexpr std::size_t kMaxRecentListBytes = 4u * 1024 * 1024;

/** The file that holds the list, in the local data folder. */
base::Result<std::filesystem::path> recent_list_file(const base::AppHandle& app);

/** The list as last stored; none when it was never stored or its file is not a JSON list. */
base::Result<std::optional<std::string>> read_recent_list(const base::AppHandle& app);

/** Stores `list_json` (a JSON list) whole, replacing the last one; anything else is refused. */
base::Result<void> store_recent_list(const base::AppHandle& app, const std::string& list_json);

}  // namespace app::projects
