#pragma once
// The units of a render's arithmetic: whole frames, whole samples and the rate that turns
// frames into seconds, each its own type, so that a count of samples never passes for a
// count of frames, nor a rate for a time. OpenTimelineIO's RationalTime (a value at a
// rate) and TimeRange (a start and an extent) are the model.

#include <chrono>
#include <compare>
#include <cstdint>

namespace media {

/** A whole number of frames at some frame rate. */
struct Frames {
    std::int64_t count = 0;

    auto operator<=>(const Frames&) const = default;
};

/** A whole number of sound samples at the render's sample rate. */
struct Samples {
    std::int64_t count = 0;

    auto operator<=>(const Samples&) const = default;
};

/** A length of time in seconds, where it is not a count of frames or samples. */
using Seconds = std::chrono::duration<double>;

/** Frames per second. */
struct FrameRate {
    double per_second = 25;

    /** The seconds that `frames` last at this rate. */
    constexpr double seconds(Frames frames) const { return static_cast<double>(frames.count) / per_second; }
    /** Seconds as a (fractional) number of frames at this rate. */
    constexpr double frames_in(double seconds) const { return seconds * per_second; }

    bool operator==(const FrameRate&) const = default;
};

/** A run of frames, half-open: its first frame and its end frame (exclusive). */
struct FrameSpan {
    Frames start;
    Frames end;

    constexpr Frames duration() const { return Frames{end.count - start.count}; }

    bool operator==(const FrameSpan&) const = default;
};

}  // namespace media
