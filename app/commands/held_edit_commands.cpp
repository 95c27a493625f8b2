/*
 * Lets the page park an edit it has not written yet, and fetch or discard a rescue copy of one.
 * The hold, release and keep commands go through the held_edits object in the registered states
 * and fail when there are no states. The two commands for rescued copies go straight to the
 * projects functions with the application handle, so they do not need those states.
 */
#include "app/commands/command_groups.hpp"
#include "app/projects/held_edits.hpp"
#include "app/projects/kept_edits.hpp"

namespace app {

using base::Json;
using base::Result;

namespace {

constexpr const char* kNotStarted = "Orvane has not finished starting.";

}  // namespace

void add_held_edit_commands(CommandTable& table) {
    // Called on each change the page has not written yet: kept in memory only, so it costs
    // no disk write however fast the user types, and no copy of an unchanged transcript.
    table.add_main("hold_project_edit", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        // Filled completely before it is handed on: a missing or mistyped argument returns early
        // and leaves the edit already held as it was.
        projects::HandedOverEdit edit;
        edit.project_name = OV_TRY(args.text("projectName"));
        edit.manifest_json = OV_TRY(args.text("manifestJson"));
        edit.srt_text = OV_TRY(args.optional_text("srtText"));
        edit.stored_digest = OV_TRY(args.optional_text("storedDigest"));
        edit.revision = OV_TRY(args.number("revision"));
        if (handles.states == nullptr) return base::error(kNotStarted);
        OV_TRY_VOID(handles.states->held_edits.hold(folder, std::move(edit)));
        return Json(nullptr);
    });
    table.add_main("release_project_edit", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        // Left out, it is passed on as an empty optional rather than as revision 0.
        const std::optional<double> up_to_revision = OV_TRY(args.optional_number("upToRevision"));
        if (handles.states == nullptr) return base::error(kNotStarted);
        handles.states->held_edits.release(folder, up_to_revision);
        return Json(nullptr);
    });
    // Asked when the close question is shown, so that it can say whether the copy exists.
    table.add_main("keep_project_edit", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        const std::string reason = OV_TRY(args.text("reason"));
        if (handles.states == nullptr) return base::error(kNotStarted);
        // The revision is the one keep returns, not one the page names: the arguments carry only a
        // folder and a reason.
        const double revision = OV_TRY(handles.states->held_edits.keep(handles.app, folder, reason));
        return Json{{"revision", revision}};
    });
    table.add_main("rescued_project_edit", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        const std::optional<std::string> project_id = OV_TRY(args.optional_text("projectId"));
        const auto rescued = OV_TRY(projects::rescued_edit(handles.app, folder, project_id));
        // Having no rescued copy is a normal answer, null; a failed lookup is an error.
        if (!rescued) return Json(nullptr);
        Json answer{{"folder", rescued->folder}, {"manifestJson", rescued->manifest_json}};
        // An absent transcript or digest leaves its key out, so the page must test for the key and
        // not for null.
        if (rescued->srt_text) answer["srtText"] = *rescued->srt_text;
        answer["keptAt"] = rescued->kept_at;
        answer["reason"] = rescued->reason;
        if (rescued->stored_digest) answer["storedDigest"] = *rescued->stored_digest;
        return answer;
    });
    table.add_main("discard_rescued_project_edit", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        OV_TRY_VOID(projects::discard_rescued_edit(handles.app, folder));
        return Json(nullptr);
    });
}

}  // namespace app
