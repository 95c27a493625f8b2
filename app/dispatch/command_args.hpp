#pragma once
// The arguments of one command invocation, read by their camelCase keys. Failures carry
// the command bridge's texts: "invalid args `{key}` for command `{command}`: {reason}".

#include <string>
#include <string_view>

#include "base/json_fields.hpp"

namespace app {

/** Fields over a command's argument object, with the invalid-args texts. */
base::Fields command_args(const base::Json& arguments, std::string command);

}  // namespace app
