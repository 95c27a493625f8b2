#include "app/commands/command_groups.hpp"

namespace app {

void add_render_commands(CommandTable& /*table*/) {}

}  // namespace app
