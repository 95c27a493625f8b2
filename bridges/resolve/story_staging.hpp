#pragma once
// Staging of a story version for Resolve: its Final Cut Pro 7 XML, a record of the story and
// current-story.lua, which helper script 02 imports. A job is staged again only with the
// very same XML, so a job identifier always stands for one story.

#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace resolve {

struct ResolveStory {
    std::string job_id;
    std::string project_id;  // the Resolve project the interview's clip came from
    std::string title;       // the new timeline's name
    std::string xml;
};

/** From {jobId, projectId, title, xml} (other members ignored) or an array of those four texts. */
base::Result<ResolveStory> read_resolve_story(const base::Json& value);

/** current-story.lua for the story, whose XML lies at `xml_path_text`. */
std::string current_story_text(const ResolveStory& story, const std::string& xml_path_text);

/** Writes <jobId>.xml and <jobId>.story.json (first staging only) and current-story.lua. */
base::Result<void> resolve_stage_story(const ResolveStory& story);

}  // namespace resolve
