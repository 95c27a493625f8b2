/*
 * Registers two main-thread commands for Final Cut: one hands the drag cards to the registered
 * card store as compact JSON text, the other tells whether a path leads to a regular file.
 */
#include <sys/stat.h>

#include "app/commands/command_groups.hpp"

namespace app {

using base::Json;
using base::Result;

void add_final_cut_commands(CommandTable& table) {
    // Runs on the main thread, where the transfer view reads the cards.
    table.add_main("final_cut_cards", [](const base::Fields& args, CommandHandles handles) -> Result<Json> {
        const Json cards = OV_TRY(args.value("cards"));
        if (handles.states == nullptr || !handles.states->final_cut_cards) {
            return base::error("The Final Cut view has not started.");
        }
        handles.states->final_cut_cards->replace(base::dump_compact(cards));
        return Json(nullptr);
    });
    table.add_main("final_cut_media_available", [](const base::Fields& args, CommandHandles) -> Result<Json> {
        const std::string path = OV_TRY(args.text("path"));
        struct stat info {};
        // c_str() ends at the first NUL, so without the search "a.mov\0b" would be checked as
        // "a.mov". A folder, a FIFO or a failed stat gives false, not an error.
        const bool regular = path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        return Json(regular);
    });
}

}  // namespace app
