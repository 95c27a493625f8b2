#pragma once
// The client's side of a test's own loopback server: a blocking connection to
// 127.0.0.1:<port>, and everything the server sends on it until it ends the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/files/unique_fd.hpp"

namespace testing_support {

/** A connected socket (close-on-exec), or none when connecting failed. */
inline base::UniqueFd connect_loopback(std::uint16_t port) {
    base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    return socket;
}

/** What the server sends until it ends the connection (or `patience` passes without a byte). */
inline std::string received_until_the_end(const base::UniqueFd& client,
                                          std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::string received;
    char chunk[256];
    pollfd watched{client.get(), POLLIN, 0};
    while (::poll(&watched, 1, static_cast<int>(patience.count())) > 0) {
        const ssize_t count = ::recv(client.get(), chunk, sizeof chunk, 0);
        if (count <= 0) break;
        received.append(chunk, static_cast<std::size_t>(count));
    }
    return received;
}

}  // namespace testing_support
