#include "base/net/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace base::net {

Result<Listener> Listener::open_loopback(std::uint16_t port, int backlog) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return error(os_error_text(errno));
    // A fixed port can be taken again at once after a restart, while old connections of
    // the previous run linger in TIME_WAIT; a second live listener is still refused.
    const int reuse = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), backlog) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return error(os_error_text(errno));
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return error(os_error_text(errno));
    return Listener(std::move(socket), std::move(wake), ntohs(address.sin_port));
}

std::optional<UniqueFd> Listener::accept() {
    for (;;) {
        pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno != EINTR) {
            ::poll(&watched[1], 1, static_cast<int>(kAcceptBackOff.count()));
            continue;
        }
        if ((watched[1].revents & POLLIN) != 0) return std::nullopt;
        if (ready <= 0 || (watched[0].revents & POLLIN) == 0) continue;
        UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) return connection;
        // A client that gave up before it was accepted costs nothing; anything else (out of
        // descriptors, out of memory) would fail again at once, so wait, but stay stoppable.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) {
            pollfd stop_only{wake_.get(), POLLIN, 0};
            ::poll(&stop_only, 1, static_cast<int>(kAcceptBackOff.count()));
        }
    }
}

void Listener::stop() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
}

}  // namespace base::net
