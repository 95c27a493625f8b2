#pragma once
// Where the accepted connections of a loopback server wait until their first request head
// is whole: one thread watches every waiting connection, so a client that connects and
// sends nothing, or trickles its head a byte at a time, holds no serving slot, and the
// server's own clients are served meanwhile. Each connection must send its whole head
// within a short deadline; the waiting connections are bounded in number, and when one more
// arrives the one that has waited longest is dropped unanswered.

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/net/connection.hpp"
#include "base/result.hpp"

namespace base::net {

struct GateLimits {
    std::size_t head_bytes;               // the head's limit, as `Connection::read_head` takes it
    std::chrono::milliseconds deadline;   // from arrival to the head's blank line
    std::size_t most_waiting;             // connections watched at once
    std::chrono::milliseconds wait_limit; // the connection's own single-wait limit, for later use
};

class HeadGate {
public:
    /**
     * Runs on the gate's thread for every connection that leaves the gate (except those
     * dropped for room): `head` is its whole head, or says how reading it ended (TooLarge,
     * TimedOut at the deadline, Closed, Failed). The handler may take the connection;
     * whatever it leaves is closed at once. It must not wait for the client.
     */
    using Handler = std::function<void(Connection& connection, ReadOutcome& head)>;

    static Result<std::unique_ptr<HeadGate>> start(GateLimits limits, Handler handler);
    /** Stops the thread and closes every waiting connection unanswered. */
    ~HeadGate();
    HeadGate(const HeadGate&) = delete;
    HeadGate& operator=(const HeadGate&) = delete;

    /** Puts an accepted connection at the gate; safe from any thread. */
    void admit(UniqueFd socket);

private:
    struct Waiting {
        Connection connection;
        Clock::time_point deadline;
    };

    HeadGate(GateLimits limits, Handler handler, UniqueFd wake);
    void run();
    /** Takes what a waiting connection sent; whether it has left the gate. */
    bool read_waiting(Waiting& waiting);

    GateLimits limits_;
    Handler handler_;
    UniqueFd wake_;  // an eventfd: arrivals, or stopping
    std::mutex arrivals_mutex_;
    std::vector<UniqueFd> arrivals_;  // admitted, not yet watched; guarded by arrivals_mutex_
    bool stopping_ = false;           // guarded by arrivals_mutex_
    std::list<Waiting> waiting_;      // the gate thread's own
    std::thread thread_;
};

}  // namespace base::net
