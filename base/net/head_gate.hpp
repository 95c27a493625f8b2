#pragma once
// Where the accepted connections of a loopback server wait until their first request has
// arrived whole: one thread watches every waiting connection, so a client that connects and
// sends nothing, or trickles its head or its body a byte at a time, holds no serving slot,
// and the server's own clients are served meanwhile. Each connection must send its whole
// head within a short deadline, and the body its server asks for within another; the
// waiting connections are bounded in number (those admitted but not yet watched too), and
// when one more arrives the one that has waited longest is dropped unanswered; one whose
// head has shown its server's token, and which only waits for its body, is dropped only when
// no other is left to drop. A connection answered at the gate is closed there too, without
// a serving slot: writing is shut down and what the client still sends is drained, while it
// keeps sending and within bounds of time and bytes, so that the client reads the answer
// instead of a reset.

#include <algorithm>
#include <chrono>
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
#include "base/result.hpp"

namespace base::net {

struct GateLimits {
    std::size_t head_bytes;               // the head's limit, as `Connection::read_head` takes it
    std::chrono::milliseconds deadline;   // from arrival to the head's blank line
    std::size_t most_waiting;             // connections watched at once
    std::chrono::milliseconds wait_limit; // the connection's own single-wait limit, for later use
    std::chrono::milliseconds body_deadline{0};  // from the head's end to the body's end (0: `deadline`)
    // A connection answered here drains while its client goes on sending, each pause at most
    // `drain_pause`, for `drain_time` and `drain_bytes` at the most; then it is closed.
    std::chrono::milliseconds drain_pause = kDrainTime;
    std::chrono::milliseconds drain_time{3000};
    std::size_t drain_bytes = 64 * 1024;
    std::size_t most_draining = 256;  // connections draining at once; one more closes the oldest
};

/** What a head that came whole has shown the server. */
enum class Standing {
    Unproven,    // nothing yet; the first to be dropped for room
    ShowsToken,  // the server's token: dropped for room only when no other connection is left to drop
};

/** What the server wants of a head that came whole. */
struct BodyWanted {
    std::size_t bytes = 0;  // bytes of body that must come too (0: it leaves with its head alone)
    Standing standing = Standing::Unproven;
};

class HeadGate {
public:
    /**
     * Runs on the gate's thread for every connection that leaves the gate (except those
     * dropped for room): `head` is its whole head, or says how reading it ended (TooLarge,
     * TimedOut at the deadline, Closed, Failed). The handler may take the connection; one
     * it leaves is drained at the gate when the handler answered it, else closed at once.
     * It must not wait for the client.
     */
    using Handler = std::function<void(Connection& connection, ReadOutcome& head)>;

    /**
     * Runs on the gate's thread once a head has come whole: how many bytes of body must
     * come too before the connection leaves the gate (none: it leaves with its head alone,
     * for the handler to answer), and what the head has shown. A body that does not come
     * whole within the body deadline leaves as TimedOut (or Closed, Failed); one that came
     * is left unread in the connection, so the serving side reads it at once.
     */
    using BodySize = std::function<BodyWanted(const std::string& head)>;

    /** Starts the gate's thread; the error is why it could not start. Never throws. */
    static Result<std::unique_ptr<HeadGate>> start(GateLimits limits, Handler handler, BodySize body_size = {});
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
        std::optional<ReadOutcome> head;  // once whole, while its body comes
        std::size_t body = 0;
        Standing standing = Standing::Unproven;
    };
    struct Draining {
        Connection connection;
        Clock::time_point deadline;  // the end of its time in all
        Clock::time_point pause_ends;  // unless the client sends again before
        std::size_t budget;  // bytes it may still drain
        Clock::time_point ends() const { return std::min(deadline, pause_ends); }
    };

    HeadGate(GateLimits limits, Handler handler, BodySize body_size, UniqueFd wake);
    /** Hands a connection that leaves the gate to the handler, then drains or closes what it left. */
    void leave(Connection& connection, ReadOutcome& head);
    void run();
    /** Takes what a waiting connection sent; whether it has left the gate. */
    bool read_waiting(Waiting& waiting);
    /** Makes room for one more waiting connection: drops an unproven one, the oldest first. */
    void drop_one_waiting();

    GateLimits limits_;
    Handler handler_;
    BodySize body_size_;
    UniqueFd wake_;  // an eventfd: arrivals, or stopping
    std::mutex arrivals_mutex_;
    std::vector<UniqueFd> arrivals_;  // admitted, not yet watched; guarded by arrivals_mutex_
    bool stopping_ = false;           // guarded by arrivals_mutex_
    std::list<Waiting> waiting_;      // the gate thread's own
    std::list<Draining> draining_;    // answered here, draining before they close; the gate thread's own
    std::thread thread_;
};

}  // namespace base::net
