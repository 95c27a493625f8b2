#pragma once
// Edits the page has made and not yet written, held in Orvane's own process so that an
// ending writes them even when the page cannot answer any more (its process ended with
// Orvane's, or never answers). The page hands over the latest document of a project folder
// each time it changes, with its revision; a save of that folder which succeeds afterwards
// and carries that revision or a later one has written it. At an ending, each document still
// held is written into its project; one that cannot be (a full disk, a folder that became
// read-only) is kept as a rescue copy in the local data folder (./kept_edits.hpp), which
// the page offers the next time that project opens.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/projects/project_folders.hpp"
#include "app/projects/write_history.hpp"
#include "base/app_handle.hpp"
#include "base/result.hpp"

namespace app::projects {

/**
 * The page's count of the changes it made: a later change has a greater revision, and a
 * save carries the revision its document was taken at.
 */
using PageRevision = double;

/** A document as the page would save it into its project folder. */
struct HeldEdit {
    std::string project_name;
    std::string manifest_json;
    /**
     * Shared with the transcripts kept for the run: a hand-over without one costs no copy.
     * Null: the transcript on disk is the document's, and stays as it is.
     */
    std::shared_ptr<const std::string> srt_text;
    /** The digest of the project.json the document came from, as a save sends it. */
    std::optional<std::string> stored_digest;
    PageRevision revision = 0;
};

/** What one hand-over brings. */
struct HandedOverEdit {
    std::string project_name;
    std::string manifest_json;
    /**
     * None: the transcript last handed over for the same folder in this run, or, when none
     * was, the one on disk.
     */
    std::optional<std::string> srt_text;
    std::optional<std::string> stored_digest;
    PageRevision revision = 0;
};

/** The largest document, transcript and kept copy written; tests take less. */
struct HeldEditLimits {
    std::size_t project_file_bytes = kMaxProjectFileBytes;
    std::size_t kept_copy_bytes = 1024u * 1024 * 1024;
};

/** Main thread only: the page's commands, the page's end and the application's end all run there. */
class HeldEdits {
public:
    /** Folders held at once: far more than one window has open, and a bound on what is kept. */
    static constexpr std::size_t kMaxFolders = 64;

    HeldEdits() = default;
    explicit HeldEdits(HeldEditLimits limits) : limits_(limits) {}

    /**
     * `edit` replaces whatever was held for `folder`. Refused (and nothing changes) when the
     * document or the transcript is larger than a save writes, or when `kMaxFolders` other
     * folders are held.
     */
    base::Result<void> hold(const std::string& folder, HandedOverEdit edit);
    /**
     * The user chose to lose what is held for `folder` (up to `up_to_revision` when given:
     * a later hand-over stays held): no ending writes it.
     */
    void release(const std::string& folder, std::optional<PageRevision> up_to_revision);
    /**
     * A save into `folder` succeeded. It wrote what is held when it carries the held
     * revision or a later one (a save without one, such as a work result's, writes another
     * document); what is held is then let go. A copy `keep` wrote of a revision the save
     * carries, or of an earlier one, is removed. What stays held takes the saved
     * project.json as the one it replaces.
     */
    void save_succeeded(const base::AppHandle& app, const std::string& folder,
                        std::optional<PageRevision> held_revision, const SavedProject& saved);
    /** Writes what is held for `folder` as its rescue copy now; it stays held. Answers its revision. */
    base::Result<PageRevision> keep(const base::AppHandle& app, const std::string& folder, const std::string& reason);
    bool holds(const std::string& folder) const { return held_.count(folder) != 0; }
    /**
     * Writes every held document into its project folder, or else keeps its rescue copy;
     * nothing is held afterwards, and the transcripts of the run are forgotten (the page
     * that handed them over has ended). A copy `keep` wrote of a document that is now in
     * its project is removed. A rescue copy that cannot be written is reported on standard
     * error: there is nobody left to tell. A project that someone else changed since the
     * document was read is not saved over (`history` as for a save): its document is kept
     * as a rescue copy too.
     */
    void write_all(const base::AppHandle& app, ProjectWriteHistory* history);

private:
    struct Transcript {
        std::shared_ptr<const std::string> text;
        std::uint64_t handed_over = 0;  // the count of hand-overs when it last came
    };
    std::shared_ptr<const std::string> remember_transcript(const std::string& folder, std::string text);
    void remove_copy_kept_up_to(const base::AppHandle& app, const std::string& folder, PageRevision revision);

    HeldEditLimits limits_;
    std::map<std::string, HeldEdit> held_;
    std::map<std::string, Transcript> transcripts_;
    // The copies `keep` wrote in this run, by folder: the revision each holds.
    std::map<std::string, PageRevision> kept_revisions_;
    std::uint64_t hand_overs_ = 0;
};

}  // namespace app::projects
