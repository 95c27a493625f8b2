#pragma once
// The setup step: runs once the window "main" exists. Its stages run in order and the
// first error ends the step (a later stage never runs after an earlier one failed).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/registered_states.hpp"
#include "base/result.hpp"

namespace shell {
class Shell;
}

namespace app {

struct SetupStage {
    std::string name;
    std::function<base::Result<void>(shell::Shell& shell)> run;
};

base::Result<void> run_setup(shell::Shell& shell, const std::vector<SetupStage>& stages);

/**
 * The application's stages: the Final Cut glue, then the local Premiere bridge, which they
 * register in `states`.
 */
std::vector<SetupStage> application_setup_stages(const std::shared_ptr<RegisteredStates>& states);

}  // namespace app
