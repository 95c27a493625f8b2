/*
 * Parses exactly three dot-separated numbers after an optional leading v, such as v0.1.10; any
 * other text gives no version at all.
 */
#include "updater/version.hpp"

#include <charconv>

namespace updater {

namespace {

std::optional<unsigned long> number(std::string_view part) {
    // Nine digits at most, so 999999999 fits even a 32-bit unsigned long. A leading zero is
    // refused, but 0 alone passes.
    if (part.empty() || part.size() > 9 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    unsigned long value = 0;
    const auto [end, failure] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (failure != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    const auto first = text.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto major = number(text.substr(0, first));
    const auto minor = number(text.substr(first + 1, second - first - 1));
    const auto patch = number(text.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    return Version{*major, *minor, *patch};
}

}  // namespace updater
