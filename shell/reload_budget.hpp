#pragma once
// How often the window loads its page again after the page's process ended: a page that
// keeps dying is not reloaded in a loop. Each reload is counted; once `limit` reloads lie
// within `window` of a new end, the next is refused.

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

class ReloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    /** The reloads granted within `kWindow`: the end after them is not reloaded. */
    static constexpr std::size_t kReloads = 3;
    static constexpr std::chrono::minutes kWindow{1};

    explicit ReloadBudget(std::size_t limit = kReloads, Clock::duration window = kWindow)
        : limit_(limit), window_(window) {}

    /** Whether the page that ended at `now` is loaded again; a reload granted is counted. */
    bool allow(Clock::time_point now) {
        while (!reloads_.empty() && now - reloads_.front() >= window_) reloads_.pop_front();
        if (reloads_.size() >= limit_) return false;
        reloads_.push_back(now);
        return true;
    }

private:
    std::size_t limit_;
    Clock::duration window_;
    std::deque<Clock::time_point> reloads_;
};

}  // namespace shell
