#pragma once
// Where the connections a loopback server's gate has answered spend their last moments.
// Closed with input unread, a connection is reset, and a client still sending its body could
// lose the answer; so writing is shut down (the client reads the answer to its end) and what
// the client still sends is read and dropped, while it keeps sending and within bounds of
// time and bytes, then the connection is closed. This runs on a thread of its own: on the
// gate's thread, a client streaming a large body after its 401 would cost a read for every
// chunk it sends, and every waiting head would wait behind those reads. Handing a connection
// over costs the gate one shutdown.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/net/connection.hpp"
#include "base/net/wake.hpp"
#include "base/result.hpp"

namespace base::net {

struct DrainLimits {
    std::chrono::milliseconds pause;  // the longest the client may pause its sending
    std::chrono::milliseconds time;   // from the hand-over to the close, at the most
    std::size_t bytes;                // dropped in all, at the most
    std::size_t most;                 // draining at once; one more closes the one that has drained longest
};

class Drainer {
public:
    /** Starts the draining thread; the error is why it could not start. Never throws. */
    static Result<std::unique_ptr<Drainer>> start(DrainLimits limits);
    /** Stops (see `stop`) and waits for the thread. */
    ~Drainer();
    Drainer(const Drainer&) = delete;
    Drainer& operator=(const Drainer&) = delete;

    /**
     * Takes an answered connection: shuts down its writing here, at once, and drains it on
     * the draining thread. Safe from any thread; never waits for the client.
     */
    void add(Connection connection);

    /** Closes every draining connection, now and as they come. Safe from any thread. */
    void stop();

private:
    struct Draining {
        Connection connection;
        Clock::time_point deadline;    // the end of its time in all
        Clock::time_point pause_ends;  // unless the client sends again before
        std::size_t budget;            // bytes it may still drop
        Clock::time_point ends() const { return std::min(deadline, pause_ends); }
    };

    Drainer(DrainLimits limits, Wake wake);
    void run();

    DrainLimits limits_;
    Wake wake_;  // arrivals, or stopping
    std::mutex arrivals_mutex_;
    std::deque<Draining> arrivals_;  // handed over, not yet watched; guarded by arrivals_mutex_
    bool stopping_ = false;          // guarded by arrivals_mutex_
    std::list<Draining> draining_;   // the draining thread's own, oldest first
    std::thread thread_;
};

}  // namespace base::net
