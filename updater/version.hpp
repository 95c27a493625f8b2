#pragma once
// Application versions as major.minor.patch, compared number by number (0.1.9 < 0.1.10).

#include <compare>
#include <optional>
#include <string_view>

namespace updater {

struct Version {
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long patch = 0;
    auto operator<=>(const Version&) const = default;
};

/** "0.1.10" (a leading "v" is allowed); anything else, leading zeros included, is none. */
std::optional<Version> parse_version(std::string_view text);

}  // namespace updater
