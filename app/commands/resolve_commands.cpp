/*
 * Registers the Resolve commands, which all run inside the dispatcher's call on the main thread
 * and hold it up until they finish. Each reads its arguments, if it takes any, calls one function
 * of the bridge and answers with the outcome. Status and diagnostics answer a value; the others
 * pass through `nothing`, which leaves the page a null or an error text.
 */
#include "app/commands/command_groups.hpp"
#include "bridges/resolve/helper_install.hpp"
#include "bridges/resolve/resolve_install_root.hpp"
#include "bridges/resolve/resolve_status.hpp"
#include "bridges/resolve/story_staging.hpp"

namespace app {

namespace {

// A call without a value still owes the page an answer, so success becomes JSON null and a failure
// keeps its error text unchanged.
base::Result<base::Json> nothing(const base::Result<void>& outcome) {
    if (!outcome) return base::error(outcome.error());
    return base::Json(nullptr);
}

}  // namespace

void add_resolve_commands(CommandTable& table) {
    table.add_main("resolve_status", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        return resolve::to_json(OV_TRY(resolve::resolve_status(resolve::kDefaultInstallRoot)));
    });
    table.add_main("resolve_consume_source", [](const base::Fields& args, CommandHandles) -> base::Result<base::Json> {
        // A missing or non-text `jobId` returns from the lambda here, before the bridge is called.
        return nothing(resolve::resolve_consume_source(OV_TRY(args.text("jobId"))));
    });
    table.add_main("resolve_diagnostics", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        return base::Json(OV_TRY(resolve::resolve_diagnostics()));
    });
    table.add_main("resolve_try_sample", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        return nothing(resolve::resolve_try_sample());
    });
    table.add_main("resolve_install", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        return nothing(resolve::resolve_install());
    });
    table.add_main("resolve_remove", [](const base::Fields&, CommandHandles) -> base::Result<base::Json> {
        return nothing(resolve::resolve_remove());
    });
    table.add_main("resolve_stage_story", [](const base::Fields& args, CommandHandles) -> base::Result<base::Json> {
        const resolve::ResolveStory story =
            OV_TRY(args.nested<resolve::ResolveStory>("story", resolve::read_resolve_story));
        return nothing(resolve::resolve_stage_story(story));
    });
}

}  // namespace app
