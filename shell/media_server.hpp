#pragma once
// The local-file server: the page's media elements play files of the disk from a loopback
// HTTP server, since the web view plays no media from a custom scheme. Addresses carry a
// random per-run token; the server answers GET and HEAD of regular files only, with single
// byte ranges, and checks the Host header so that other sites cannot reach it by name.
// Any local process can connect, so a connection takes one of the serving slots only once
// its first request has shown the token: until then it waits at a gate, one thread watching
// every waiting connection, which must send its whole first request head within a few
// seconds. Idle or trickling clients therefore never lock the page out.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/files/unique_fd.hpp"
#include "base/net/connection.hpp"
#include "base/net/head_gate.hpp"
#include "base/net/listener.hpp"
#include "base/result.hpp"
#include "base/worker_set.hpp"

namespace shell {

/** Every byte except unreserved characters and "/" as %XX, so a path stays one URL path. */
std::string percent_encode_path(std::string_view path);

/** What a Range header asks of a file of `size` bytes. */
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};
/** A missing, malformed or multi-range header serves the whole file. */
ByteRange parse_range(std::string_view header, std::uint64_t size);

class MediaServer {
public:
    /** Binds 127.0.0.1 on a free port and starts serving on a thread of its own. */
    static base::Result<std::unique_ptr<MediaServer>> start();
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    /** "http://127.0.0.1:<port>/<token>"; a file's address is this followed by its encoded absolute path. */
    std::string base_address() const;
    /** The address of one file (the page builds the same text itself). */
    std::string address_of(const std::filesystem::path& path) const;

private:
    MediaServer(base::net::Listener listener, std::string token);
    void accept_loop();
    /** A connection that left the gate: served at once, handed to a slot, or dropped. */
    void leave_gate(base::net::Connection& connection, base::net::ReadOutcome& head);
    /** Gives a connection whose first request shows the token a serving slot, if one is free. */
    void hand_off(base::net::Connection connection, std::string head);
    void run_worker(base::net::Connection connection, std::string head);
    void serve(base::net::Connection& connection, std::string_view first_head);
    /** Answers one request; whether the connection may carry the next one. */
    bool answer(base::net::Connection& connection, std::string_view head);

    base::net::Listener listener_;
    std::string token_;
    std::string host_;
    std::mutex workers_mutex_;
    bool stopping_ = false;  // guarded by workers_mutex_
    // The connections being served, so that stopping can interrupt them; a worker takes its
    // connection out before closing it. Guarded by workers_mutex_.
    std::set<base::net::Connection*> serving_;
    base::WorkerSet workers_;  // one per connection
    std::unique_ptr<base::net::HeadGate> gate_;
    std::thread acceptor_;
};

}  // namespace shell
