#include "app/commands/command_groups.hpp"
#include "media/inspection/media_inspection.hpp"

namespace app {

void add_inspection_commands(CommandTable& table) {
    // Runs on the main thread, so a prober that never ends (a FIFO behind a regular-looking
    // name, a stalled mount) is stopped after the main-thread limit instead of freezing the window.
    table.add_main("inspect_media", [](const base::Fields& args, CommandHandles handles) -> base::Result<base::Json> {
        std::string path = OV_TRY(args.text("path"));
        media::MediaInspection inspection =
            OV_TRY(media::inspect_media(handles.app, path, media::kMainThreadProbeLimit));
        return media::to_json(inspection);
    });
}

}  // namespace app
