#include "app/commands/command_groups.hpp"

namespace app {

void add_alignment_commands(CommandTable& /*table*/) {}

}  // namespace app
