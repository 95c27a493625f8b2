#include "app/commands/command_groups.hpp"

namespace app {

void add_project_commands(CommandTable& /*table*/) {}

}  // namespace app
