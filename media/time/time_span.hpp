#pragma once
// A stretch of a time line in seconds, half-open: it holds its start and not its end.
// OpenTimelineIO's TimeRange is the model (a start and a duration, the end, clamping), but
// a span is held by its two ends: spans arrive and are stored as a start and an end, and
// start + (end − start) does not always give back the end in floating point, so holding
// the ends keeps every number read, written and digested exactly as it came.

#include <algorithm>
#include <cmath>

namespace media {

struct TimeSpan {
    double start = 0;
    double end = 0;  // exclusive

    /** The span that starts at `start` and lasts `duration` seconds. */
    static constexpr TimeSpan starting_at(double start, double duration) { return {start, start + duration}; }

    constexpr double duration() const { return end - start; }

    /** Both ends are finite and the end comes after the start: there is time in it. */
    bool is_proper() const { return std::isfinite(start) && std::isfinite(end) && end > start; }

    /** Longer by `seconds` before the start and after the end. */
    constexpr TimeSpan padded_by(double seconds) const { return {start - seconds, end + seconds}; }

    /** Each end moved inside `bounds` where it lies outside them. */
    constexpr TimeSpan clamped_to(const TimeSpan& bounds) const {
        return {std::max(start, bounds.start), std::min(end, bounds.end)};
    }

    /** The smallest span that holds both. */
    constexpr TimeSpan extended_by(const TimeSpan& other) const {
        return {std::min(start, other.start), std::max(end, other.end)};
    }

    bool operator==(const TimeSpan&) const = default;
};

}  // namespace media
