#pragma once
// The lines of the converter's progress output (ffmpeg's `-progress`) that a render reads:
// how far into the output the converter is, and how many frames it has written.

#include <cstdint>
#include <optional>
#include <string_view>

namespace media {

/**
 * The percent that a converter progress line reports, or nothing for any other line:
 * "out_time_us=<µs>" over `expected_seconds`, kept between 0 and 99.
 */
std::optional<double> progress_percent(std::string_view line, double expected_seconds);

/** The frame count of a converter progress line ("frame=<n>"), or nothing for any other line. */
std::optional<std::int64_t> progress_frames(std::string_view line);

}  // namespace media
