#pragma once
// The helper files that Orvane installs into Resolve's script folder: config.ov (written
// for the user's bridge folder) and the three Lua scripts, carried byte for byte.

#include <span>
#include <string_view>

namespace resolve {

inline constexpr std::string_view kConfigFileName = "config.ov";

struct HelperScript {
    std::string_view file_name;  // as Resolve lists it under Workspace > Scripts > Orvane
    std::string_view text;
};

/** Scripts 01, 02 and 03, in the order they are installed. */
std::span<const HelperScript> helper_scripts();

}  // namespace resolve
