#include "tests/support/range_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace testing_support {

namespace {

bool send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

/** The request head up to the blank line, or empty when the client went away or took too long. */
std::string read_head(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd watched{connection, POLLIN, 0};
        if (::poll(&watched, 1, 5000) <= 0) return {};
        ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

std::string header_value(const std::string& head, std::string_view name) {
    std::size_t line_start = head.find("\r\n");
    while (line_start != std::string::npos) {
        line_start += 2;
        std::size_t line_end = head.find("\r\n", line_start);
        if (line_end == std::string::npos || line_end == line_start) break;
        std::string_view line(head.data() + line_start, line_end - line_start);
        std::size_t colon = line.find(':');
        if (colon == name.size()) {
            bool same = true;
            for (std::size_t i = 0; i < colon; ++i) {
                same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                                   std::tolower(static_cast<unsigned char>(name[i]));
            }
            if (same) {
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                return std::string(value);
            }
        }
        line_start = line_end;
    }
    return {};
}

std::string status_head(int code, std::string_view reason, std::uint64_t length, const std::string& extra = {}) {
    return "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason) + "\r\nContent-Length: " +
           std::to_string(length) + "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n" + extra + "\r\n";
}

}  // namespace

RangeHttpServer::RangeHttpServer(std::filesystem::path folder) : folder_(std::move(folder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
        throw std::runtime_error("the test server could not listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    wake_read_ = pipe_ends[0];
    wake_write_ = pipe_ends[1];
    thread_ = std::thread([this] { serve(); });
}

RangeHttpServer::~RangeHttpServer() {
    stopping_ = true;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wake_write_, &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_read_);
    ::close(wake_write_);
}

std::string RangeHttpServer::base_address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void RangeHttpServer::set_pace(std::size_t piece_bytes, std::chrono::milliseconds pause) {
    piece_bytes_ = piece_bytes == 0 ? 1 : piece_bytes;
    pause_ms_ = pause.count();
}

std::vector<std::string> RangeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RangeHttpServer::serve() {
    while (!stopping_) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents != 0) break;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
}

void RangeHttpServer::answer(int connection) {
    std::string head = read_head(connection);
    if (head.empty()) return;
    std::string request_line = head.substr(0, head.find("\r\n"));
    std::size_t method_end = request_line.find(' ');
    std::size_t target_end = request_line.find(' ', method_end + 1);
    std::string method = request_line.substr(0, method_end);
    std::string target = request_line.substr(method_end + 1, target_end - method_end - 1);
    std::string range = header_value(head, "Range");
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(method + " " + target + (range.empty() ? "" : " Range: " + range));
    }

    if (mode_ == Mode::Unavailable) {
        send_all(connection, status_head(503, "Service Unavailable", 0));
        return;
    }
    std::string name = target.substr(target.find_first_not_of('/') == std::string::npos ? target.size() : 1);
    std::filesystem::path file = folder_ / name;
    struct stat status {};
    bool servable = (method == "GET" || method == "HEAD") && !name.empty() &&
                    name.find("..") == std::string::npos && name.find('/') == std::string::npos &&
                    ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    if (!servable) {
        send_all(connection, status_head(404, "Not Found", 0));
        return;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);

    std::uint64_t start = 0;
    bool partial = false;
    if (!range.empty() && mode_ == Mode::Ranges && range.starts_with("bytes=") && range.ends_with("-")) {
        std::string_view digits(range.data() + 6, range.size() - 7);
        auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), start);
        if (failure == std::errc() && end == digits.data() + digits.size()) {
            if (start >= size) {
                send_all(connection, status_head(416, "Range Not Satisfiable", 0,
                                                 "Content-Range: bytes */" + std::to_string(size) + "\r\n"));
                return;
            }
            partial = true;
        } else {
            start = 0;
        }
    }
    std::string response_head =
        partial ? status_head(206, "Partial Content", size - start,
                              "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" +
                                  std::to_string(size) + "\r\n")
                : status_head(200, "OK", size);
    if (!send_all(connection, response_head) || method == "HEAD") return;

    std::ifstream input(file, std::ios::binary);
    input.seekg(static_cast<std::streamoff>(start));
    std::vector<char> piece(piece_bytes_.load());
    while (!stopping_ && input) {
        input.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        std::streamsize got = input.gcount();
        if (got <= 0 || !send_all(connection, std::string_view(piece.data(), static_cast<std::size_t>(got)))) break;
        if (pause_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_.load()));
    }
}

std::uint16_t closed_loopback_port() {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace testing_support
