#pragma once
// Trimming text read from tools, files and protocol heads.

#include <string_view>

namespace base {

/** ASCII white space: space, tab, line feed, carriage return, form feed, vertical tab. */
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\r\f\v";

/** `text` without the `characters` at either end. */
constexpr std::string_view trim(std::string_view text, std::string_view characters = kAsciiWhiteSpace) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

}  // namespace base
