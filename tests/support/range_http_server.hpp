#pragma once
// A loopback HTTP server for download tests: serves the files of one folder with single
// open-ended byte ranges ("Range: bytes=N-" gives 206, or 416 past the end), 404 for what is
// not there, and on demand ignores ranges (always 200) or answers 503. One connection at a
// time, on its own thread, on 127.0.0.1 and a port the system picks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/net/connection.hpp"
#include "base/net/listener.hpp"

namespace testing_support {

class RangeHttpServer {
public:
    enum class Mode { Ranges, IgnoreRange, Unavailable };

    explicit RangeHttpServer(std::filesystem::path folder);
    ~RangeHttpServer();
    RangeHttpServer(const RangeHttpServer&) = delete;
    RangeHttpServer& operator=(const RangeHttpServer&) = delete;

    std::uint16_t port() const { return listener_.port(); }
    /** "http://127.0.0.1:<port>/" */
    std::string base_address() const;

    void set_mode(Mode mode) { mode_ = mode; }
    /** Sends bodies in pieces of `piece_bytes` with `pause` after each, so a download takes a while. */
    void set_pace(std::size_t piece_bytes, std::chrono::milliseconds pause);

    /** One line per request: "GET /name" followed by " Range: <value>" when one was sent. */
    std::vector<std::string> requests() const;

private:
    void serve();
    void answer(base::net::Connection& connection);

    std::filesystem::path folder_;
    base::net::Listener listener_;
    std::atomic<Mode> mode_{Mode::Ranges};
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> piece_bytes_{1 << 20};
    std::atomic<long> pause_ms_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

/** A loopback port on which nothing listens (bound, then closed again). */
std::uint16_t closed_loopback_port();

}  // namespace testing_support
