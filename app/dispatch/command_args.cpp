/*
 * Builds the argument reader for one command, supplying the two functions that word its failures:
 * one for a missing key, one for any other reason.
 */
#include "app/dispatch/command_args.hpp"

namespace app {

namespace {
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
}
}  // namespace

// Both functions capture the command name by value because the returned fields use them after this
// call has ended. A missing `fps` of `render_video` reads "invalid args `fps` for command
// `render_video`: command render_video missing required key fps".
base::Fields command_args(const base::Json& arguments, std::string command) {
    return base::Fields(
        arguments,
        base::Fields::Texts{
            [command](std::string_view key) {
                return invalid_args(key, command,
                                    "command " + command + " missing required key " + std::string(key));
            },
            [command](std::string_view key, const std::string& reason) {
                return invalid_args(key, command, reason);
            },
        });
}

}  // namespace app
