/*
 * Keeps the last value sent, its time and the newest value held back, which either method clears
 * once it is sent or outdated.
 */
#include "media/progress/progress_throttle.hpp"

#include <utility>

namespace media {

bool ProgressThrottle::admit(double value, Clock::time_point now) {
    if (sent_ && *sent_ == value) {
        // Back at the sent value, so an older held-back one would now mislead.
        pending_.reset();
        return false;
    }
    if (sent_at_ && now - *sent_at_ < interval_) {
        pending_ = value;
        return false;
    }
    sent_ = value;
    sent_at_ = now;
    pending_.reset();
    return true;
}

std::optional<double> ProgressThrottle::held_back(Clock::time_point now) {
    if (!pending_ || (sent_ && *sent_ == *pending_)) {
        pending_.reset();
        return std::nullopt;
    }
    sent_ = std::exchange(pending_, std::nullopt);
    sent_at_ = now;
    return sent_;
}

}  // namespace media
