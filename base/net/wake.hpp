#pragma once
// What wakes a thread that watches many connections at once (the head gate's, the drainer's)
// when there is news for it that no connection tells: new arrivals, or a stop. An eventfd,
// watched first among the connections.

#include <poll.h>

#include <chrono>
#include <optional>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/net/connection.hpp"
#include "base/result.hpp"

namespace base::net {

class Wake {
public:
    /** The error is the system's, in its words (out of descriptors, say). */
    static Result<Wake> open();

    /** Wakes the watching thread's wait, now or the next one. Safe from any thread. */
    void signal() const;

    /**
     * Waits until a descriptor of `watched`, whose first entry is this wake, is ready, or
     * until `nearest` (at most `longest` from now; none: no limit of time). The ready count,
     * or -1 when a signal interrupted the wait, which then told nothing. The wake is taken
     * before this returns: a signal after that leaves it readable, so the caller may look at
     * its news after the wait without losing any.
     */
    int wait(std::vector<pollfd>& watched, std::optional<Clock::time_point> nearest,
             std::chrono::milliseconds longest) const;

    int fd() const { return event_.get(); }

private:
    explicit Wake(UniqueFd event) : event_(std::move(event)) {}
    UniqueFd event_;
};

}  // namespace base::net
