#include "app/commands/command_groups.hpp"

namespace app {

void add_system_commands(CommandTable& /*table*/) {}

}  // namespace app
