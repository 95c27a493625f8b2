#pragma once
// Each group of commands registers itself into the table; one file per group.

#include "app/dispatch/command_table.hpp"

namespace app {

void add_project_commands(CommandTable& table);        // project folders
void add_system_commands(CommandTable& table);         // system facts, OpenAI key store
void add_inspection_commands(CommandTable& table);     // inspect_media
void add_model_commands(CommandTable& table);          // speech models
void add_transcription_commands(CommandTable& table);  // local transcription, diagnostics
void add_alignment_commands(CommandTable& table);      // word alignment
void add_render_commands(CommandTable& table);         // audio and video renders
void add_resolve_commands(CommandTable& table);        // DaVinci Resolve bridge
void add_premiere_commands(CommandTable& table);        // Premiere bridge folder, hand-off, editor setup
void add_premiere_folder_pairing_commands(CommandTable& table);  // Premiere folder pairing
void add_premiere_local_commands(CommandTable& table);  // local Premiere bridge: pairing and revocation
void add_final_cut_commands(CommandTable& table);       // Final Cut drag cards and recording check
void add_held_edit_commands(CommandTable& table);       // edits not yet written, and their rescue copies
void add_recent_project_commands(CommandTable& table);  // Orvane's copy of the list of recent projects

}  // namespace app
