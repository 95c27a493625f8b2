/*
 * Registers the two commands that read and store the application's copy of the recent projects.
 * The list to store arrives as text and is handed on unparsed.
 */
#include "app/commands/command_groups.hpp"
#include "app/projects/recent_list.hpp"

namespace app {

using base::Json;
using base::Result;

void add_recent_project_commands(CommandTable& table) {
    table.add_main("read_recent_projects", [](const base::Fields&, CommandHandles handles) -> Result<Json> {
        const auto list = OV_TRY(projects::read_recent_list(handles.app));
        // No stored list is answered with null, which the page can tell from an empty list.
        return list ? Json(*list) : Json(nullptr);
    });
    table.add_main("store_recent_projects", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const std::string list = OV_TRY(args.text("listJson"));
        OV_TRY_VOID(projects::store_recent_list(handles.app, list));
        return Json(nullptr);
    });
}

}  // namespace app
