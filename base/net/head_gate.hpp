#pragma once
// Where the accepted connections of a loopback server wait until their first request has
// arrived whole: one thread watches every waiting connection, so a client that connects and
// sends nothing, or trickles its head or its body a byte at a time, holds no serving slot,
// and the server's own clients are served meanwhile. Each connection must send its whole
// head within a short deadline, and the body its server asks for within another. The gate
// watches a bounded number at once and drops none for room: whoever accepts waits until one
// has left before taking the next from the listening socket, so the rest wait in the
// system's listening queue, in the order they came, and no deadline runs for them there. A
// connection answered at the gate takes no serving slot either: the gate hands it to its
// drainer (base/net/drainer.hpp), whose own thread drops what the client still sends, so a
// client streaming its body after the answer costs the gate's thread no more than its head.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/net/connection.hpp"
#include "base/net/drainer.hpp"
#include "base/net/wake.hpp"
#include "base/result.hpp"

namespace base::net {

struct GateLimits {
    std::size_t head_bytes;               // the head's limit, as `Connection::read_head` takes it
    std::chrono::milliseconds deadline;   // from arrival to the head's blank line
    std::size_t most_waiting;             // connections watched at once (admitted and not yet watched too)
    std::chrono::milliseconds wait_limit; // the connection's own single-wait limit, for later use
    std::chrono::milliseconds body_deadline{0};  // from the head's end to the body's end (0: `deadline`)
    // A connection answered here drains (on the drainer's thread) while its client goes on
    // sending, each pause at most `drain_pause`, for `drain_time` and `drain_bytes` at the
    // most; then it is closed.
    std::chrono::milliseconds drain_pause = kDrainTime;
    std::chrono::milliseconds drain_time{3000};
    std::size_t drain_bytes = 64 * 1024;
    std::size_t most_draining = 256;  // connections draining at once; one more closes the oldest
};

class HeadGate {
public:
    /**
     * Runs on the gate's thread for every connection that leaves the gate: `head` is its
     * whole head, or says how reading it ended (TooLarge, TimedOut at the deadline, Closed,
     * Failed). The handler may take the connection; one it leaves goes to the gate's
     * drainer when the handler answered it, else it is closed at once. It must not wait for
     * the client.
     */
    using Handler = std::function<void(Connection& connection, ReadOutcome& head)>;

    /**
     * Runs on the gate's thread once a head has come whole: how many bytes of body must
     * come too before the connection leaves the gate (none: it leaves with its head alone,
     * for the handler to answer). A body that does not come whole within the body deadline
     * leaves as TimedOut (or Closed, Failed); one that came is left unread in the
     * connection, so the serving side reads it at once.
     */
    using BodySize = std::function<std::size_t(const std::string& head)>;

    /** Starts the gate's thread; the error is why it could not start. Never throws. */
    static Result<std::unique_ptr<HeadGate>> start(GateLimits limits, Handler handler, BodySize body_size = {});
    /** Stops the thread (see `stop`) and waits for it. */
    ~HeadGate();
    HeadGate(const HeadGate&) = delete;
    HeadGate& operator=(const HeadGate&) = delete;

    /**
     * Waits until the gate can watch one more connection: true then, false once the gate
     * is stopping. Whoever accepts connections for the gate waits here before each accept.
     */
    bool wait_for_room();

    /**
     * Puts an accepted connection at the gate; safe from any thread. With one admitting
     * thread that waits for room first, the gate never watches more than its bound.
     */
    void admit(UniqueFd socket);

    /**
     * Ends every wait for room, now and later; admitted connections are closed from now on,
     * the gate's thread closes every waiting one unanswered and ends, and the draining ones
     * are closed. Safe from any thread.
     */
    void stop();

private:
    struct Waiting {
        Connection connection;
        Clock::time_point deadline;
        std::optional<ReadOutcome> head;  // once whole, while its body comes
        std::size_t body = 0;
    };
    HeadGate(GateLimits limits, Handler handler, BodySize body_size, Wake wake, std::unique_ptr<Drainer> drainer);
    /** Hands a connection that leaves the gate to the handler, then hands on to drain or closes what it left. */
    void leave(Connection& connection, ReadOutcome& head);
    void run();
    /** Takes what a waiting connection sent; whether it has left the gate. */
    bool read_waiting(Waiting& waiting);
    /** Tells the waits for room how many connections the gate's thread holds now. */
    void count_held(std::size_t held);

    GateLimits limits_;
    Handler handler_;
    BodySize body_size_;
    Wake wake_;  // arrivals, or stopping
    std::mutex arrivals_mutex_;
    std::condition_variable room_made_;
    std::vector<UniqueFd> arrivals_;  // admitted, not yet watched; guarded by arrivals_mutex_
    std::size_t held_ = 0;            // taken from the arrivals by the gate's thread, not yet gone; guarded by arrivals_mutex_
    bool stopping_ = false;           // guarded by arrivals_mutex_
    std::list<Waiting> waiting_;      // the gate thread's own
    std::unique_ptr<Drainer> drainer_;  // where the connections answered here drain before they close
    std::thread thread_;
};

}  // namespace base::net
