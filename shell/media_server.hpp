#pragma once
// The local-file server: the page's media elements play files of the disk from a loopback
// HTTP server, since the web view plays no media from a custom scheme. Addresses carry a
// random per-run token; the server answers GET and HEAD of regular files only, with single
// byte ranges, and checks the Host header so that other sites cannot reach it by name.
// Any local process can connect, so base/net's life cycle closes every connection of another
// local user before a byte of it is read. One of the user's own takes a serving slot only
// once its first request has shown the token: until then it waits at a gate, one thread
// watching every waiting connection, which must send its whole first request head within a
// few seconds. Idle or trickling clients therefore never lock the page out.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/net/connection.hpp"
#include "base/net/server.hpp"
#include "base/result.hpp"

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

    std::uint16_t port() const { return port_; }
    /** "http://127.0.0.1:<port>/<token>"; a file's address is this followed by its encoded absolute path. */
    std::string base_address() const;
    /** The address of one file (the page builds the same text itself). */
    std::string address_of(const std::filesystem::path& path) const;

private:
    MediaServer(std::uint16_t port, std::string token);
    /** A connection that left the gate: answered at once (false), or to be served (true). */
    bool leave_gate(base::net::Connection& connection, base::net::ReadOutcome& head);
    void serve(base::net::Connection& connection, std::string_view first_head);
    /** Answers one request; whether the connection may carry the next one. */
    bool answer(base::net::Connection& connection, std::string_view head);

    std::uint16_t port_;
    std::string token_;
    std::string host_;
    std::unique_ptr<base::net::Server> server_;  // last: stopped before what it serves with goes
};

}  // namespace shell
