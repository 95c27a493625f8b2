#include "app/startup/setup_step.hpp"

namespace app {

base::Result<void> run_setup(shell::Shell& shell, const std::vector<SetupStage>& stages) {
    for (const SetupStage& stage : stages) {
        OV_TRY_VOID(stage.run(shell));
    }
    return {};
}

std::vector<SetupStage> application_setup_stages() {
    // The editor bridges add `final_cut::install` and then `premiere_local::install` here.
    return {};
}

}  // namespace app
