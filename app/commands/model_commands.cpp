#include "app/commands/command_groups.hpp"

namespace app {

void add_model_commands(CommandTable& /*table*/) {}

}  // namespace app
