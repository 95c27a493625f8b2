/*
 * Collects the commands of the groups into one table and returns it by value. Each group adds to
 * the same table, so a new group must be called here to be part of it.
 */
#include "app/commands/command_groups.hpp"

namespace app {

CommandTable application_commands() {
    CommandTable table;
    add_project_commands(table);
    add_system_commands(table);
    add_inspection_commands(table);
    add_model_commands(table);
    add_transcription_commands(table);
    add_alignment_commands(table);
    add_render_commands(table);
    add_resolve_commands(table);
    add_premiere_commands(table);
    add_premiere_folder_pairing_commands(table);
    add_premiere_local_commands(table);
    add_final_cut_commands(table);
    add_held_edit_commands(table);
    add_recent_project_commands(table);
    return table;
}

}  // namespace app
