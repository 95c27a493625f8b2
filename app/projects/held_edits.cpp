#include "app/projects/held_edits.hpp"

#include <cstdio>
#include <utility>

#include "app/projects/kept_edits.hpp"

namespace app::projects {

using base::Result;

Result<void> HeldEdits::hold(const std::string& folder, HandedOverEdit edit) {
    OV_TRY_VOID(refuse_what_a_load_cannot_take(edit.manifest_json, edit.srt_text ? *edit.srt_text : std::string(),
                                               limits_.project_file_bytes));
    if (!holds(folder) && held_.size() >= kMaxFolders) return base::error("Too many projects have unsaved changes.");
    std::shared_ptr<const std::string> transcript;
    if (edit.srt_text) {
        transcript = remember_transcript(folder, std::move(*edit.srt_text));
    } else if (const auto known = transcripts_.find(folder); known != transcripts_.end()) {
        known->second.handed_over = ++hand_overs_;
        transcript = known->second.text;
    }
    held_[folder] = HeldEdit{std::move(edit.project_name), std::move(edit.manifest_json), std::move(transcript),
                             std::move(edit.stored_digest), edit.revision};
    return {};
}

// The transcript of each folder is kept for later hand-overs that leave it out. Only as
// many folders as can be held are remembered: the one handed over longest ago that is not
// held makes room (what is not held was written, or lost by choice, so its transcript on
// disk is the one to keep).
std::shared_ptr<const std::string> HeldEdits::remember_transcript(const std::string& folder, std::string text) {
    if (!transcripts_.contains(folder) && transcripts_.size() >= kMaxFolders) {
        auto oldest = transcripts_.end();
        for (auto entry = transcripts_.begin(); entry != transcripts_.end(); ++entry) {
            if (holds(entry->first)) continue;
            if (oldest == transcripts_.end() || entry->second.handed_over < oldest->second.handed_over) oldest = entry;
        }
        if (oldest != transcripts_.end()) transcripts_.erase(oldest);
    }
    Transcript& kept = transcripts_[folder];
    kept.text = std::make_shared<const std::string>(std::move(text));
    kept.handed_over = ++hand_overs_;
    return kept.text;
}

void HeldEdits::release(const std::string& folder, std::optional<PageRevision> up_to_revision) {
    const auto found = held_.find(folder);
    if (found != held_.end() && (!up_to_revision || found->second.revision <= *up_to_revision)) held_.erase(found);
}

void HeldEdits::save_succeeded(const base::AppHandle& app, const std::string& folder,
                               std::optional<PageRevision> held_revision, const SavedProject& saved) {
    if (held_revision) remove_copy_kept_up_to(app, folder, *held_revision);
    const auto found = held_.find(folder);
    if (found == held_.end()) return;
    HeldEdit& edit = found->second;
    if (held_revision && edit.revision <= *held_revision) {
        held_.erase(found);
        return;
    }
    // What stays held came from the project.json this save replaced: Orvane's own save does
    // not make the ending's write one over another writer's change.
    if (edit.stored_digest && edit.stored_digest == saved.replaced_digest) edit.stored_digest = saved.written_digest;
}

Result<PageRevision> HeldEdits::keep(const base::AppHandle& app, const std::string& folder, const std::string& reason) {
    const auto found = held_.find(folder);
    if (found == held_.end()) return base::error("There are no unsaved changes to keep.");
    OV_TRY_VOID(keep_rescue_copy(app, folder, found->second, reason, limits_.kept_copy_bytes));
    kept_revisions_[folder] = found->second.revision;
    return found->second.revision;
}

// The copy `keep` wrote for `folder` in this run is in the project once a document of its
// revision or a later one is: the page's later documents carry every earlier change.
void HeldEdits::remove_copy_kept_up_to(const base::AppHandle& app, const std::string& folder, PageRevision revision) {
    const auto kept = kept_revisions_.find(folder);
    if (kept == kept_revisions_.end() || kept->second > revision) return;
    kept_revisions_.erase(kept);
    if (auto removed = discard_rescued_edit(app, folder); !removed) {
        std::fprintf(stderr, "The kept copy of the changes to %s stays: %s\n", folder.c_str(), removed.error().c_str());
    }
}

void HeldEdits::write_all(const base::AppHandle& app, ProjectWriteHistory* history) {
    const auto held = std::exchange(held_, {});
    transcripts_.clear();
    for (const auto& [folder, edit] : held) {
        SaveProjectRequest request;
        request.existing_folder = folder;
        request.project_name = edit.project_name;
        request.manifest_json = edit.manifest_json;
        if (edit.srt_text) request.srt_text = *edit.srt_text;
        request.stored_digest = edit.stored_digest;
        request.history = history;
        request.max_file_bytes = limits_.project_file_bytes;
        auto saved = save_project(app, request);
        if (saved) {
            remove_copy_kept_up_to(app, folder, edit.revision);
            continue;
        }
        if (auto kept = keep_rescue_copy(app, folder, edit, saved.error(), limits_.kept_copy_bytes); !kept) {
            std::fprintf(stderr, "The latest changes to %s were lost: %s; %s\n", folder.c_str(), saved.error().c_str(),
                         kept.error().c_str());
        }
    }
    kept_revisions_.clear();
}

}  // namespace app::projects
