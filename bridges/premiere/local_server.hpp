#pragma once
// The local bridge's HTTP server: one thread that accepts connections on the loopback port
// one after another and answers exactly one request on each.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/net/connection.hpp"
#include "base/net/listener.hpp"
#include "bridges/premiere/local_bridge.hpp"

namespace premiere_local {

inline constexpr std::uint16_t kPort = 47843;
/** The longest single wait for a client to send or to take bytes. */
inline constexpr std::chrono::milliseconds kWaitLimit{3000};
/** The longest a client may keep its connection, so a trickling client cannot hold the bridge. */
inline constexpr std::chrono::milliseconds kConnectionDeadline{10000};

/** The host value a request must carry: the address served. */
std::string served_host(std::uint16_t port);

/** The answer's bytes: "HTTP/1.1 <status> Response", four fixed fields, the exact length, the body. */
std::string response_bytes(const Answer& answer);

/**
 * Reads and parses one request (a request that breaks a rule is answered 400 without
 * touching the state), routes it under the state's lock, writes the answer after the lock
 * is released, and closes the connection.
 */
void serve(base::net::Connection& connection, LocalBridge& state, std::string_view host);

class Server {
public:
    /** Starts the thread that serves `listener`; throws std::system_error when it cannot start. */
    Server(base::net::Listener listener, std::shared_ptr<LocalBridge> state);
    /** Stops accepting, cuts the connection being served and waits for the thread. */
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void accept_loop();

    base::net::Listener listener_;
    std::shared_ptr<LocalBridge> state_;
    std::uint16_t port_;
    std::mutex serving_mutex_;
    base::net::Connection* serving_ = nullptr;  // the connection being served, for the stop
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace premiere_local
