#pragma once
// A loopback server's life cycle, once for every server of the application: the listener
// and the thread that accepts from it, the head gate where new connections wait until their
// request has come, the serving threads (by the policy the server is given) and the
// connections being served. Stopping interrupts those, so that no client holds the stop.
// The server only sorts and serves: it decides which connections leave the gate to be
// served and what they are answered; the life cycle decides nothing about the bytes.
//
// Only the user the server runs as is served: the accepting thread asks the system whose
// the other end of each new connection is, and closes another user's at once, before a
// byte of it is read, and one whose other end has already gone. It accepts only while the
// gate has room, so a flood of the user's own connections waits in the listening queue
// instead of pushing earlier ones out.
//
// A served connection is closed by the life cycle, after it has left the set of served
// connections: the stop interrupts a connection only while it is in the set, so a socket
// is never shut down while its serving thread closes it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "base/net/connection.hpp"
#include "base/net/head_gate.hpp"
#include "base/net/listener.hpp"
#include "base/net/peer_owner.hpp"
#include "base/result.hpp"
#include "base/worker_set.hpp"

namespace base::net {

/** A thread of its own for each connection served, at most `most` at once; one more is closed unserved. */
struct ThreadPerConnection {
    std::size_t most;
};

/**
 * `threads` serving threads take the connections in turn; up to `most_ready` wait for one,
 * and one more drops the one that has waited longest, unanswered.
 */
struct ServingPool {
    std::size_t threads;
    std::size_t most_ready;
};

using WorkerPolicy = std::variant<ThreadPerConnection, ServingPool>;

struct ServerHandlers {
    /** As `HeadGate::BodySize`: the body to collect at the gate once a head came (none: 0). */
    HeadGate::BodySize body_size;
    /**
     * On the gate's thread, for every connection that leaves the gate: answers it at once
     * or drops it (false; what it answered drains off the gate's thread, then closes), or
     * hands it on to be served (true). It must not wait for the client.
     */
    std::function<bool(Connection& connection, ReadOutcome& head)> at_gate;
    /**
     * On a serving thread: serves the connection, and answers how long closing it may
     * drain (see `Connection::close`); the server closes it, the handler never does. An
     * exception ends this connection only.
     */
    std::function<std::chrono::milliseconds(Connection& connection, ReadOutcome& head)> serve;
};

class Server {
public:
    /**
     * Starts serving `listener`. A descriptor or a thread that cannot be had, or a system
     * that cannot tell who holds a connection, is the error, in the system's words ("Too
     * many open files (os error 24)"), never an exception.
     */
    static Result<std::unique_ptr<Server>> start(Listener listener, GateLimits limits, WorkerPolicy workers,
                                                 ServerHandlers handlers);
    /**
     * Interrupts the connections being served, stops accepting, closes every waiting
     * connection unanswered and waits for every thread.
     */
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return listener_.port(); }

    /** How many connections of other local users were closed unread since the start. */
    std::uint64_t other_users_closed() const { return other_users_closed_; }

private:
    struct Ready {
        Connection connection;
        ReadOutcome head;
    };

    Server(Listener listener, PeerOwners owners, WorkerPolicy workers, ServerHandlers handlers);
    void accept_loop();
    /** On the accepting thread: whether a new connection is the user's own; any other is closed. */
    bool from_own_user(UniqueFd& socket);
    /** On the gate's thread: a connection that is to be served, by the worker policy. */
    void hand_off(Ready ready);
    void pool_loop();
    /** On a serving thread: serves and closes a connection that was handed off. */
    void serve(Ready& ready);

    Listener listener_;
    PeerOwners owners_;  // the accepting thread's own
    std::atomic<std::uint64_t> other_users_closed_ = 0;
    WorkerPolicy policy_;
    ServerHandlers handlers_;
    std::mutex mutex_;
    bool stopping_ = false;             // guarded by mutex_
    std::set<Connection*> serving_;     // being served, for the stop; guarded by mutex_
    std::condition_variable ready_changed_;
    std::deque<Ready> ready_;           // the pool's waiting connections; guarded by mutex_
    std::vector<std::thread> pool_;
    WorkerSet workers_;                 // one per connection, for ThreadPerConnection
    std::unique_ptr<HeadGate> gate_;
    std::thread acceptor_;
};

}  // namespace base::net
