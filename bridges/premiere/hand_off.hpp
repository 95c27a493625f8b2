#pragma once
// The application's side of a Premiere job: a story message stored once per job, the answer
// to a clip request, and the one workflow file that says what the application is doing.

#include <string>

#include "base/app_handle.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "bridges/premiere/bridge_folder.hpp"

namespace premiere {

/** Stores the story as `<jobId>.story.json` (once per job) and returns its `jobId`. */
base::Result<std::string> send(const base::AppHandle& app, const base::Json& story);

/** Writes `<jobId>.accepted.json` with `state` "accepted" or "cancelled". */
base::Result<void> accept(const base::AppHandle& app, const std::string& job_id, const std::string& state,
                          const Clock& clock = now);

/** Replaces `workflow.json` with the job's stage. */
base::Result<void> workflow(const base::AppHandle& app, const std::string& job_id, const std::string& stage,
                            const Clock& clock = now);

}  // namespace premiere
