#include "app/startup/setup_step.hpp"

#include "shell/shell.hpp"

namespace app {

base::Result<void> run_setup(shell::Shell& shell, const std::vector<SetupStage>& stages) {
    for (const SetupStage& stage : stages) {
        OV_TRY_VOID(stage.run(shell));
    }
    return {};
}

std::vector<SetupStage> application_setup_stages(const std::shared_ptr<RegisteredStates>& states) {
    // The Final Cut glue comes first here once it exists.
    return {
        {"premiere_local",
         [states](shell::Shell& shell) -> base::Result<void> {
             states->local_bridge = OV_TRY(premiere_local::install(shell.handle()));
             return {};
         }},
    };
}

}  // namespace app
