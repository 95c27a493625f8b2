/*
 * Turns single lines of converter output into numbers without keeping state; a line with another
 * prefix or an unreadable number gives nothing.
 */
#include "media/progress/progress_lines.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text/number_text.hpp"

namespace media {

std::optional<double> progress_percent(std::string_view line, double expected_seconds) {
    constexpr std::string_view kPrefix = "out_time_us=";
    if (!line.starts_with(kPrefix)) return std::nullopt;
    const auto microseconds = base::parse_float(line.substr(kPrefix.size()));
    if (!microseconds) return std::nullopt;
    const double percent = ((*microseconds / 1'000'000.0) / expected_seconds) * 100.0;
    // With zero expected seconds, 0/0 is not a number and becomes 0, while a positive time gives
    // infinity and is capped at 99 below.
    if (std::isnan(percent) || percent < 0) return 0.0;
    return std::min(percent, 99.0);
}

std::optional<std::int64_t> progress_frames(std::string_view line) {
    constexpr std::string_view kPrefix = "frame=";
    if (!line.starts_with(kPrefix)) return std::nullopt;
    const std::string_view digits = line.substr(kPrefix.size());
    std::int64_t frames = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), frames);
    // Parsing stops at the first non-digit, so "12a" is caught by the end check.
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() || frames < 0) return std::nullopt;
    return frames;
}

}  // namespace media
