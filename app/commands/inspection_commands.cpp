#include "app/commands/command_groups.hpp"

namespace app {

void add_inspection_commands(CommandTable& /*table*/) {}

}  // namespace app
