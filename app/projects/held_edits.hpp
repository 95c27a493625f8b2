#pragma once
// Edits the page has made and not yet written, held in Orvane's own process so that an
// ending writes them even when the page cannot answer any more (its process ended with
// Orvane's, or never answers). The page hands over the latest document of a project folder
// each time it changes; a save of that folder which succeeds afterwards makes it written.
// At an ending, each document still held is written into its project; one that cannot be
// (a full disk, a folder that became read-only) is kept as a rescue copy in the local data
// folder, which the page offers the next time that project opens.

#include <map>
#include <optional>
#include <string>

#include "app/projects/write_history.hpp"
#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace app::projects {

/** A document as the page would save it into its project folder. */
struct HeldEdit {
    std::string project_name;
    std::string manifest_json;
    std::string srt_text;
    /** The digest of the project.json the document came from, as a save sends it. */
    std::optional<std::string> stored_digest;
};

/** A document that could not be written into its project folder when Orvane ended. */
struct RescuedEdit {
    std::string manifest_json;
    std::string srt_text;
    /** When it was kept, ISO-8601 UTC. */
    std::string kept_at;
    /** Why the project folder did not take it: the save's error text. */
    std::string reason;
};

/** Main thread only: the page's commands, the page's end and the application's end all run there. */
class HeldEdits {
public:
    /** `edit` replaces whatever was held for `folder`. */
    void hold(const std::string& folder, HeldEdit edit);
    /** A save into `folder` succeeded: what was held for it was handed over before, so it is on disk. */
    void written(const std::string& folder);
    bool holds(const std::string& folder) const { return held_.count(folder) != 0; }
    /**
     * Writes every held document into its project folder, or else keeps its rescue copy;
     * nothing is held afterwards. A rescue copy that cannot be written either is reported
     * on standard error: there is nobody left to tell. A project that someone else changed
     * since the document was read is not saved over (`history` as for a save): its document
     * is kept as a rescue copy too.
     */
    void write_all(const base::AppHandle& app, ProjectWriteHistory* history);

private:
    std::map<std::string, HeldEdit> held_;
};

/** The rescue copy kept for `folder`, if any. */
base::Result<std::optional<RescuedEdit>> rescued_edit(const base::AppHandle& app, const std::string& folder);
/** Removes the rescue copy kept for `folder`; none is fine. */
base::Result<void> discard_rescued_edit(const base::AppHandle& app, const std::string& folder);

}  // namespace app::projects
