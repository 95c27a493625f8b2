#include "app/commands/command_groups.hpp"

namespace app {

void add_transcription_commands(CommandTable& /*table*/) {}

}  // namespace app
