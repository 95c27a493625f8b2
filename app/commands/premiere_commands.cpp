/*
 * Connects the page to the Premiere bridges in three groups: status, hand-offs and editor setup,
 * pairing over a folder, and pairing with the local bridge. A handler reads its arguments, if it
 * has any, calls into the bridge code and turns the result into JSON, or null where there is
 * nothing to report. The commands that need the local bridge find it in the registered states, so
 * the setup step must have put it there first.
 */
#include "app/commands/command_groups.hpp"
#include "app/system/desktop_launcher.hpp"
#include "bridges/premiere/assets.hpp"
#include "bridges/premiere/diagnostics.hpp"
#include "bridges/premiere/editor_setup.hpp"
#include "bridges/premiere/folder_pairing.hpp"
#include "bridges/premiere/hand_off.hpp"
#include "bridges/premiere/marker_transfer.hpp"
#include "bridges/premiere/premiere_status.hpp"

namespace app {

namespace {

using base::Json;
using base::Result;

Json path_json(const std::filesystem::path& path) { return Json(premiere::path_text(path)); }

// The state the setup step registered; the page never supplies it.
Result<premiere_local::LocalBridge*> registered_local_bridge(CommandHandles handles) {
    // Two cases give the same answer: a dispatcher without states, and states in which no bridge
    // was registered.
    if (handles.states == nullptr || !handles.states->local_bridge.state) {
        return base::error("The local Premiere bridge has not started.");
    }
    // The pointer is borrowed: the states keep the bridge, so it must not be held beyond them.
    return handles.states->local_bridge.state.get();
}

}  // namespace

void add_premiere_commands(CommandTable& table) {
    table.add_main("premiere_status", [](const base::Fields&, CommandHandles handles) -> Result<Json> {
        // The status takes the local bridge too, so without the setup step the whole command fails
        // instead of reporting the rest.
        premiere_local::LocalBridge* local = OV_TRY(registered_local_bridge(handles));
        return premiere::status(handles.app, *local);
    });
    table.add_main("premiere_send", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        // Passed on as raw JSON: here only the presence of the key is checked, and the story's
        // shape is left to send.
        const Json story = OV_TRY(args.value("story"));
        return Json(OV_TRY(premiere::send(handles.app, story)));
    });
    table.add_main("premiere_accept", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string job_id = OV_TRY(args.text("jobId"));
        const std::string state = OV_TRY(args.text("state"));
        OV_TRY_VOID(premiere::accept(handles.app, job_id, state));
        return Json(nullptr);
    });
    table.add_main("premiere_workflow", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string job_id = OV_TRY(args.text("jobId"));
        const std::string stage = OV_TRY(args.text("stage"));
        OV_TRY_VOID(premiere::workflow(handles.app, job_id, stage));
        return Json(nullptr);
    });
    table.add_main("premiere_diagnostics", [](const base::Fields&, CommandHandles handles) -> Result<Json> {
        // No server (the port was taken, or no setup step) has closed no connection.
        const premiere_local::LocalServer* server =
            handles.states != nullptr ? handles.states->local_bridge.server.get() : nullptr;
        // The count is kept by the server, so 0 stands both for no server and for a server that
        // has closed none.
        return path_json(OV_TRY(premiere::diagnostics(handles.app, server != nullptr ? server->other_users_closed() : 0)));
    });
    table.add_main("premiere_assets", [](const base::Fields&, CommandHandles handles) -> Result<Json> {
        return premiere::assets(handles.app);
    });
    table.add_main("open_editor_setup", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string target = OV_TRY(args.text("target"));
        // Lives only for this call, so open_editor_setup must be finished with it on return.
        system::DesktopLauncher launcher;
        OV_TRY_VOID(premiere::open_editor_setup(handles.app, launcher, target));
        return Json(nullptr);
    });
    table.add_main("prepare_premiere_marker_transfer", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string filename = OV_TRY(args.text("filename"));
        const std::string content = OV_TRY(args.text("content"));
        // The page gets the path that prepare_marker_transfer returns, not the content.
        return path_json(OV_TRY(premiere::prepare_marker_transfer(handles.app, filename, content)));
    });
}

void add_premiere_folder_pairing_commands(CommandTable& table) {
    table.add_main("premiere_folder_pairing_request", [](const base::Fields& args, CommandHandles) -> Result<Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        const std::string request = OV_TRY(args.text("request"));
        // Needs no application handle: the folder and the request both come from the page.
        return premiere::folder_pairing_request(folder, request);
    });
    table.add_main("premiere_folder_pairing_decide", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string folder = OV_TRY(args.text("folder"));
        const std::string request = OV_TRY(args.text("request"));
        const std::string code = OV_TRY(args.text("code"));
        // A strict boolean: the text "yes" is refused with an error and not taken as consent.
        const bool allow = OV_TRY(args.boolean("allow"));
        OV_TRY_VOID(premiere::folder_pairing_decide(handles.app, folder, request, code, allow));
        return Json(nullptr);
    });
    table.add_main("premiere_auto_disconnect", [](const base::Fields&, CommandHandles handles) -> Result<Json> {
        OV_TRY_VOID(premiere::auto_disconnect(handles.app));
        return Json(nullptr);
    });
}

void add_premiere_local_commands(CommandTable& table) {
    table.add_main("premiere_pairing_status", [](const base::Fields&, CommandHandles handles) -> Result<Json> {
        premiere_local::LocalBridge* local = OV_TRY(registered_local_bridge(handles));
        return premiere_local::status(*local);
    });
    table.add_main("premiere_pairing_decide", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string code = OV_TRY(args.text("code"));
        const bool allow = OV_TRY(args.boolean("allow"));
        // Looked up after the arguments, so a malformed call gets its argument error even when the
        // bridge has not started.
        premiere_local::LocalBridge* local = OV_TRY(registered_local_bridge(handles));
        // Fails when no pairing is waiting, even if allow is false.
        OV_TRY_VOID(local->decide(code, allow));
        return Json(nullptr);
    });
    table.add_main("premiere_disconnect", [](const base::Fields&, CommandHandles handles) -> Result<Json> {
        premiere_local::LocalBridge* local = OV_TRY(registered_local_bridge(handles));
        OV_TRY_VOID(local->disconnect());
        return Json(nullptr);
    });
}

}  // namespace app
