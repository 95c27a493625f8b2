#include "app/startup/setup_step.hpp"

#include "bridges/final_cut/install.hpp"
#include "shell/shell.hpp"

namespace app {

base::Result<void> run_setup(shell::Shell& shell, const std::vector<SetupStage>& stages) {
    for (const SetupStage& stage : stages) {
        OV_TRY_VOID(stage.run(shell));
    }
    return {};
}

std::vector<SetupStage> application_setup_stages(const std::shared_ptr<RegisteredStates>& states) {
    return {
        {"final_cut",
         [states](shell::Shell& shell) -> base::Result<void> { return final_cut::install(shell, states->final_cut_cards); }},
        {"premiere_local",
         [states](shell::Shell& shell) -> base::Result<void> {
             states->local_bridge = OV_TRY(premiere_local::install(shell.handle()));
             return {};
         }},
    };
}

}  // namespace app
