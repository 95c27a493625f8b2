#pragma once
// A loopback HTTPS server for updater tests: answers each path with a canned response
// (status, extra headers, body, and optionally a Content-Length larger than the body, to
// cut a download short, or a point at which it stops sending). One connection at a time, on its own thread, on 127.0.0.1 and a
// port the system picks, with a certificate the test made.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace testing_support {

struct CannedResponse {
    int status = 200;
    std::string headers;  // extra header lines, each ending in "\r\n"
    std::string body;
    /** Announced instead of the body's size (a larger one makes a truncated download). */
    std::optional<std::uint64_t> declared_length;
    /**
     * Sends only this many bytes of the body, then keeps the connection open without sending
     * more until the client leaves or the server stops (a stalled download).
     */
    std::optional<std::size_t> stall_after;
};

class HttpsTestServer {
public:
    HttpsTestServer(const std::filesystem::path& certificate, const std::filesystem::path& private_key);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    /** "https://127.0.0.1:<port>" */
    std::string origin() const;
    void answer(const std::string& path, CannedResponse response);

private:
    void serve();
    void respond(int connection);

    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<std::string, CannedResponse> responses_;
    std::thread thread_;
};

/**
 * Makes a self-signed certificate for 127.0.0.1 with `openssl req` into `folder`
 * (cert.pem, key.pem); throws when openssl fails.
 */
void make_loopback_certificate(const std::filesystem::path& folder);

}  // namespace testing_support
