#include "app/startup/setup_step.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "bridges/final_cut/install.hpp"
#include "shell/shell.hpp"

namespace app {

namespace {

// Window tests run several applications at once, so each names its own loopback port for
// the local Premiere bridge in ORVANE_PREMIERE_LOCAL_PORT; anything but a port number
// leaves the product's port.
std::uint16_t local_bridge_port() {
    const char* text = std::getenv("ORVANE_PREMIERE_LOCAL_PORT");
    if (text == nullptr) return premiere_local::kPort;
    const std::string_view value(text);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port == 0) return premiere_local::kPort;
    return port;
}

}  // namespace

base::Result<void> run_setup(shell::Shell& shell, const std::vector<SetupStage>& stages) {
    for (const SetupStage& stage : stages) {
        OV_TRY_VOID(stage.run(shell));
    }
    return {};
}

std::vector<SetupStage> application_setup_stages(const std::shared_ptr<RegisteredStates>& states) {
    return {
        // The stage keeps the transfer view it installed for the rest of the run.
        {"final_cut",
         [states, view = std::make_shared<std::unique_ptr<final_cut::TransferView>>()](
             shell::Shell& shell) -> base::Result<void> {
             *view = OV_TRY(final_cut::install(shell, states->final_cut_cards));
             return {};
         }},
        {"premiere_local",
         [states](shell::Shell& shell) -> base::Result<void> {
             states->local_bridge = OV_TRY(premiere_local::install(shell.handle(), local_bridge_port()));
             return {};
         }},
    };
}

}  // namespace app
