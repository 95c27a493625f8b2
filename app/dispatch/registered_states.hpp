#pragma once
// Shared states that the setup step registers and the dispatcher hands to the commands
// that need them; the page never supplies them.

#include <memory>

#include "app/projects/held_edits.hpp"
#include "app/projects/write_history.hpp"
#include "bridges/final_cut/transfer_rules.hpp"
#include "bridges/premiere/local_install.hpp"

namespace app {

struct RegisteredStates {
    /** The local Premiere bridge (its state, and its server while the port is bound); empty until setup ran. */
    premiere_local::Installed local_bridge;
    /** The drag cards the page reported last, which the Final Cut transfer view reads. */
    std::shared_ptr<final_cut::CardBoard> final_cut_cards = std::make_shared<final_cut::CardBoard>();
    /** The page's documents not yet written (with their revisions), which every ending writes. */
    projects::HeldEdits held_edits;
    /** What this process wrote into project folders, so its own saves never count as a second writer's. */
    projects::ProjectWriteHistory project_writes;
};

}  // namespace app
