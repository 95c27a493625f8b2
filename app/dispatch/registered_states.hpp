#pragma once
// Shared states that the setup step registers and the dispatcher hands to the commands
// that need them; the page never supplies them.

#include "bridges/premiere/local_install.hpp"

namespace app {

struct RegisteredStates {
    /** The local Premiere bridge (its state, and its server while the port is bound); empty until setup ran. */
    premiere_local::Installed local_bridge;
};

}  // namespace app
