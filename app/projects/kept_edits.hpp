#pragma once
// Rescue copies: documents that could not be written into their project folder, kept in
// "Kept edits" of the local data folder (0700, one 0600 file per project folder, named by
// the digest of the folder's path). The page offers a copy when its project opens next: in
// the folder it was kept for, or, when that folder has gone or no longer holds the project,
// wherever the project with the same id opens.

#include <cstddef>
#include <optional>
#include <string>

#include "app/projects/held_edits.hpp"
#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace app::projects {

/** A document that could not be written into its project folder. */
struct RescuedEdit {
    /** The project folder it was kept for. */
    std::string folder;
    std::string manifest_json;
    /** None: the page handed over no transcript of its own; the one on disk is the document's. */
    std::optional<std::string> srt_text;
    /** When it was kept, ISO-8601 UTC. */
    std::string kept_at;
    /** Why the project folder did not take it: the save's error text. */
    std::string reason;
    /** The digest of the project.json the document came from; absent in older copies. */
    std::optional<std::string> stored_digest;
};

/**
 * Writes `edit` as the rescue copy of `folder`, replacing the one there was. A copy larger
 * than `max_bytes` (what a read takes) is not written. Errors begin "Could not keep the
 * unsaved changes: ".
 */
base::Result<void> keep_rescue_copy(const base::AppHandle& app, const std::string& folder, const HeldEdit& edit,
                                    const std::string& reason, std::size_t max_bytes);

/**
 * The rescue copy kept for `folder`; else, with `project_id`, the newest copy of the
 * project with that id whose own folder no longer holds it (moved or deleted). Copies read
 * are at most `max_bytes` long.
 */
base::Result<std::optional<RescuedEdit>> rescued_edit(const base::AppHandle& app, const std::string& folder,
                                                      const std::optional<std::string>& project_id,
                                                      std::size_t max_bytes = HeldEditLimits{}.kept_copy_bytes);

/** Removes the rescue copy kept for `folder`; none is fine. */
base::Result<void> discard_rescued_edit(const base::AppHandle& app, const std::string& folder);

}  // namespace app::projects
