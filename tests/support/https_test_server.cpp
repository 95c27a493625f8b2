/*
 * Serves canned replies over TLS on a loopback port, with one thread that handles one connection
 * at a time. The constructor loads the certificate, starts listening and launches the thread; the
 * destructor wakes it through a pipe and joins it before releasing what it uses. Replies are
 * looked up by request target in a table that the test fills under a mutex, also while the server
 * runs. The certificate files must exist before construction, which is what the function at the
 * end is for.
 */
#include "tests/support/https_test_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/process/child_process.hpp"

namespace testing_support {

namespace fs = std::filesystem;

HttpsTestServer::HttpsTestServer(const fs::path& certificate, const fs::path& private_key) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ == nullptr || SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, private_key.c_str(), SSL_FILETYPE_PEM) != 1) {
        // A constructor that throws runs no destructor, so each failure path here frees what was
        // acquired so far.
        if (context_ != nullptr) SSL_CTX_free(context_);
        throw std::runtime_error("the test server's certificate could not be loaded");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one, and getsockname() writes it back into
    // this same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipe_ends[2];
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        if (listener_ >= 0) ::close(listener_);
        SSL_CTX_free(context_);
        throw std::runtime_error("the test server could not listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    wake_read_ = pipe_ends[0];
    wake_write_ = pipe_ends[1];
    // Started last, since the thread uses the listener, the pipe and the TLS context at once.
    thread_ = std::thread([this] { serve(); });
}

HttpsTestServer::~HttpsTestServer() {
    stopping_ = true;
    char byte = 0;
    // Nobody reads this byte, so the pipe stays readable and ends both the poll in serve() and
    // that of a stalled reply.
    [[maybe_unused]] ssize_t ignored = ::write(wake_write_, &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_read_);
    ::close(wake_write_);
    SSL_CTX_free(context_);
}

std::string HttpsTestServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsTestServer::answer(const std::string& path, CannedResponse response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
}

void HttpsTestServer::serve() {
    while (!stopping_) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents != 0) break;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        respond(connection);
        ::close(connection);
    }
}

void HttpsTestServer::respond(int connection) {
    // A client that connects and then stays silent would otherwise hold the only thread, and with
    // it the destructor's join.
    timeval deadline{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    SSL* tls = SSL_new(context_);
    SSL_set_fd(tls, connection);
    if (SSL_accept(tls) != 1) {
        SSL_free(tls);
        return;
    }
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int got = SSL_read(tls, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t method_end = head.find(' ');
    const std::size_t target_end = head.find(' ', method_end + 1);
    // For "GET /file HTTP/1.1" the spaces are at 3 and 9, so this takes 5 characters from 4:
    // "/file". A query string stays part of the target.
    const std::string target =
        method_end == std::string::npos ? std::string() : head.substr(method_end + 1, target_end - method_end - 1);
    CannedResponse response{404, "", "", std::nullopt};
    {
        std::lock_guard lock(mutex_);
        if (auto found = responses_.find(target); found != responses_.end()) response = found->second;
    }
    // Content-Length ignores the cut: a 10-byte body with `stall_after` 4 announces 10 and sends
    // 4, leaving the client waiting for 6. Each line in `headers` must bring its own CRLF.
    const std::string sent_body = response.stall_after ? response.body.substr(0, *response.stall_after) : response.body;
    const std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " Canned\r\nContent-Length: " +
                              std::to_string(response.declared_length.value_or(response.body.size())) +
                              "\r\nConnection: close\r\n" + response.headers + "\r\n" + sent_body;
    SSL_write(tls, reply.data(), static_cast<int>(reply.size()));
    if (response.stall_after) {
        // Silent until the client gives up (its end becomes readable) or the server stops.
        pollfd watched[2] = {{connection, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
        }
    }
    SSL_shutdown(tls);
    SSL_free(tls);
}

void make_loopback_certificate(const fs::path& folder) {
    base::ChildOptions openssl;
    openssl.program = "/usr/bin/openssl";
    // Clients match an IP address against the alternative name, hence the -addext; -nodes leaves
    // the key unencrypted, so loading it asks for no passphrase.
    openssl.arguments = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                         "-keyout", (folder / "key.pem").native(), "-out", (folder / "cert.pem").native(), "-days",
                         "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"};
    auto outcome = base::run_child(openssl);
    if (!outcome || !outcome->succeeded()) throw std::runtime_error("openssl could not make the test certificate");
}

}  // namespace testing_support
