#include "bridges/premiere/local_install.hpp"

namespace premiere_local {

base::Result<Installed> install(const base::AppHandle& app, std::uint16_t port, premiere::Clock clock) {
    Bridge bridge;
    bridge.folder = OV_TRY(premiere::root(app));
    bridge.fallback = OV_TRY(premiere::default_root(app));
    bridge.key_path = bridge.folder.parent_path() / kKeyFileName;
    bridge.token = load_key(bridge.key_path);
    bridge.clock = std::move(clock);

    Installed installed;
    installed.state = std::make_shared<LocalBridge>(std::move(bridge));
    auto listener = base::net::Listener::open_loopback(port, kBacklog);
    if (!listener) {
        // Another instance holds the port, or binding failed otherwise: the bridge stays
        // unavailable for the run and the folder bridge goes on working.
        installed.state->lock()->error = kUnavailableText;
        return installed;
    }
    installed.server = OV_TRY(LocalServer::start(std::move(*listener), installed.state));
    return installed;
}

}  // namespace premiere_local
