#pragma once
// The local bridge's HTTP server: exactly one request and one answer per connection. Any
// local process can connect, so base/net's life cycle first closes every connection of
// another local user before a byte of it is read, and counts it. The user's own wait at a
// gate (base/net's HeadGate), watched with every other waiting one, until the whole request
// has come: the head within a short deadline, then the body within another and within its
// route's limit; while the gate is full, further connections wait in the listening queue.
// A request for a route that needs the token and does not carry it is answered at the gate
// at once, its body never read but drained off the gate's thread as the connection closes,
// so that a client still sending reads the answer; the greeting and the pairing routes are
// answered at the gate too. Only the paired panel's whole requests take one of a few serving
// threads, where its file work stays serialised under the bridge's file lock (the listing of
// names aside, which needs no lock). Bearers are checked against a
// copy of the token, never under a lock that file work holds, so idle, trickling,
// never-closing or flooding clients delay neither the panel nor the page.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/net/connection.hpp"
#include "base/net/listener.hpp"
#include "base/net/server.hpp"
#include "bridges/premiere/local_bridge.hpp"

namespace premiere_local {

inline constexpr std::uint16_t kPort = 47843;
/**
 * Connections the system completes before the bridge accepts them: those that come while
 * the gate is full wait here, and a flood of short connections outruns a small queue
 * whenever the accepting thread waits for a processor. A connection that finds it full waits
 * for its handshake to be resent, a second later.
 */
inline constexpr int kBacklog = 1024;
/** The longest single wait for a client to send or to take bytes. */
inline constexpr std::chrono::milliseconds kWaitLimit{3000};
/** The longest a client may keep its connection, so a trickling client cannot hold the bridge. */
inline constexpr std::chrono::milliseconds kConnectionDeadline{10000};
/** A new connection must send its whole head within this time. */
inline constexpr std::chrono::milliseconds kHeadDeadline{3000};
/** Once the head has come, its body must come whole within this time. */
inline constexpr std::chrono::milliseconds kBodyDeadline{3000};
/** The largest body of the routes open to everyone (the greeting and pairing). */
inline constexpr std::size_t kOpenRouteBodyBytes = 64 * 1024;
/**
 * Connections watched at the gate (more wait in the listening queue until one leaves it),
 * and those answered there that drain before they close (one more closes the one that has
 * drained longest).
 */
inline constexpr std::size_t kMostWaiting = 256;
/** Connections with a whole head that wait for a serving thread; the same rule beyond it. */
inline constexpr std::size_t kMostReady = 64;
inline constexpr std::size_t kServingThreads = 4;

/** The host value a request must carry: the address served. */
std::string served_host(std::uint16_t port);

/** The answer's bytes: "HTTP/1.1 <status> Response", four fixed fields, the exact length, the body. */
std::string response_bytes(const Answer& answer);

/** Whether the route of `method` and `path` serves only the paired panel. */
bool needs_token(std::string_view method, std::string_view path);

/**
 * What the gate does with a whole head: answer it at once, or collect its body and then
 * answer it there (the open routes) or hand it to a serving thread (the paired panel's).
 */
struct Admission {
    std::optional<Answer> answer;  // the answer at once: 400 for a broken head, 401 without the token
    std::size_t body = 0;          // else the body's length, to be collected at the gate
    bool shows_token = false;      // the paired panel's: served on a serving thread
};
Admission admit(std::string_view head, LocalBridge& state, std::string_view host);

/**
 * On a serving thread, for the paired panel's request that has arrived whole: parses it (one
 * that breaks a rule is answered 400 without touching the state), answers it through
 * `LocalBridge::answer` and writes the answer once every lock is released. Answers how long
 * closing the connection may drain.
 */
std::chrono::milliseconds serve(base::net::Connection& connection, const base::net::ReadOutcome& head,
                                LocalBridge& state, std::string_view host);

/** The local bridge's server over base/net's life cycle, answering for `LocalBridge`. */
class LocalServer {
public:
    /**
     * Starts serving `listener` on threads of its own. The error is why it could not start,
     * in the system's words (a descriptor or a thread that could not be had).
     */
    static base::Result<std::unique_ptr<LocalServer>> start(base::net::Listener listener,
                                                            std::shared_ptr<LocalBridge> state);
    /** Stops accepting, cuts the connections being served and waits for every thread. */
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::uint16_t port() const { return port_; }

    /** How many connections of other local users were closed unread since the start. */
    std::uint64_t other_users_closed() const { return server_->other_users_closed(); }

private:
    LocalServer(std::uint16_t port, std::shared_ptr<LocalBridge> state);
    /** On the gate's thread: a connection whose head came (or did not in time) leaves the gate. */
    bool leave_gate(base::net::Connection& connection, base::net::ReadOutcome& head);

    std::shared_ptr<LocalBridge> state_;
    std::uint16_t port_;
    std::string host_;
    std::unique_ptr<base::net::Server> server_;  // last: stopped before the state it serves goes
};

}  // namespace premiere_local
