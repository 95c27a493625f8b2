#pragma once
// How often a job's progress reaches the page. A tool may print its progress lines as fast as
// it can; each event costs the main queue and the page a message, so a value is sent only
// when it differs from the last one sent, and no sooner than `kProgressInterval` after it.
// A value held back by the interval can be sent once the tool is done (`held_back`).

#include <chrono>
#include <optional>

namespace media {

/** At most twenty progress events a second. */
inline constexpr std::chrono::milliseconds kProgressInterval{50};

class ProgressThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressThrottle(std::chrono::milliseconds interval = kProgressInterval) : interval_(interval) {}

    /** Whether `value` is to be sent now; if so it counts as sent. */
    bool admit(double value, Clock::time_point now = Clock::now());

    /** The last value that `admit` held back, if it differs from the last one sent; then it counts as sent. */
    std::optional<double> held_back(Clock::time_point now = Clock::now());

    /** Whether a value is held back, waiting for `held_back`. */
    bool holding() const { return pending_.has_value(); }

private:
    std::chrono::milliseconds interval_;
    std::optional<double> sent_;
    std::optional<Clock::time_point> sent_at_;
    std::optional<double> pending_;
};

}  // namespace media
