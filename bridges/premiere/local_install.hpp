#pragma once
// Start-up of the local bridge, the second stage of the setup step: the bridge folder and
// key file found once for the run, the loopback port bound, the server thread started.

#include <cstdint>
#include <memory>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "bridges/premiere/local_bridge.hpp"
#include "bridges/premiere/local_server.hpp"

namespace premiere_local {

struct Installed {
    std::shared_ptr<LocalBridge> state;  // registered for the pairing commands and the status
    std::unique_ptr<LocalServer> server;  // none when the port could not be bound
};

/**
 * Fails only when the bridge folder cannot be resolved or created (its text) or the server
 * cannot start (the system's reason). A port that cannot be bound is recorded in the state's
 * `error`.
 */
base::Result<Installed> install(const base::AppHandle& app, std::uint16_t port = kPort,
                                premiere::Clock clock = premiere::now);

}  // namespace premiere_local
