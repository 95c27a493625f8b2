#pragma once
// The local bridge's HTTP server: exactly one request and one answer per connection. Any
// local process can connect, so a new connection first waits at a gate (base/net's
// HeadGate), watched with every other waiting one, until its whole head has come within a
// short deadline; only then does one of a few serving threads read its body and answer it.
// The file work stays serialised under the bridge's lock, so idle or trickling clients
// delay neither the panel nor the page.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/net/connection.hpp"
#include "base/net/head_gate.hpp"
#include "base/net/listener.hpp"
#include "bridges/premiere/local_bridge.hpp"

namespace premiere_local {

inline constexpr std::uint16_t kPort = 47843;
/** The longest single wait for a client to send or to take bytes. */
inline constexpr std::chrono::milliseconds kWaitLimit{3000};
/** The longest a client may keep its connection, so a trickling client cannot hold the bridge. */
inline constexpr std::chrono::milliseconds kConnectionDeadline{10000};
/** A new connection must send its whole head within this time. */
inline constexpr std::chrono::milliseconds kHeadDeadline{3000};
/** Connections watched at the gate; one more drops the one that has waited longest. */
inline constexpr std::size_t kMostWaiting = 256;
/** Connections with a whole head that wait for a serving thread; the same rule beyond it. */
inline constexpr std::size_t kMostReady = 64;
inline constexpr std::size_t kServingThreads = 4;

/** The host value a request must carry: the address served. */
std::string served_host(std::uint16_t port);

/** The answer's bytes: "HTTP/1.1 <status> Response", four fixed fields, the exact length, the body. */
std::string response_bytes(const Answer& answer);

/**
 * Parses the request whose head has been read (a request that breaks a rule, or whose head
 * did not come whole, is answered 400 without touching the state), reads its body, routes
 * it under the state's lock, writes the answer after the lock is released, and closes the
 * connection.
 */
void serve(base::net::Connection& connection, const base::net::ReadOutcome& head, LocalBridge& state,
           std::string_view host);

class Server {
public:
    /** Starts serving `listener`; throws std::system_error when it cannot start. */
    Server(base::net::Listener listener, std::shared_ptr<LocalBridge> state);
    /** Stops accepting, cuts the connections being served and waits for every thread. */
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return port_; }

private:
    struct Ready {
        base::net::Connection connection;
        base::net::ReadOutcome head;
    };

    void accept_loop();
    /** On the gate's thread: a connection whose head came (or did not in time) leaves the gate. */
    void leave_gate(base::net::Connection& connection, base::net::ReadOutcome& head);
    void serving_loop();

    base::net::Listener listener_;
    std::shared_ptr<LocalBridge> state_;
    std::uint16_t port_;
    std::string host_;
    std::unique_ptr<base::net::HeadGate> gate_;
    std::mutex ready_mutex_;
    std::condition_variable ready_changed_;
    std::deque<Ready> ready_;                           // guarded by ready_mutex_
    std::vector<base::net::Connection*> serving_;       // being served, for the stop; guarded by ready_mutex_
    bool stopping_ = false;                             // guarded by ready_mutex_
    std::vector<std::thread> servers_;
    std::thread acceptor_;
};

}  // namespace premiere_local
