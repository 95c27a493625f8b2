#pragma once
// The listening side of a loopback server: a TCP socket on 127.0.0.1, close-on-exec so no
// child process holds the port, and an accept that can be stopped from another thread and
// never spins when accepting fails.

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/files/unique_fd.hpp"
#include "base/result.hpp"

namespace base::net {

/** How long `accept` waits after a failed accept (out of descriptors, say) before trying again. */
inline constexpr std::chrono::milliseconds kAcceptBackOff{50};

class Listener {
public:
    /** Listens on 127.0.0.1:`port`; port 0 takes a free port that the system picks. */
    static Result<Listener> open_loopback(std::uint16_t port, int backlog = 64);

    std::uint16_t port() const { return port_; }
    /** The listening socket itself, for asking the system about it; the listener keeps it. */
    int fd() const { return socket_.get(); }

    /**
     * The next connection (close-on-exec), waiting as long as it takes; nothing once `stop`
     * was called. Failed accepts are not reported: each waits `kAcceptBackOff`, then the
     * listener accepts again.
     */
    std::optional<UniqueFd> accept();

    /** Ends every `accept`, the one waiting now and every later one. Safe from any thread. */
    void stop();

private:
    Listener(UniqueFd socket, UniqueFd wake, std::uint16_t port)
        : socket_(std::move(socket)), wake_(std::move(wake)), port_(port) {}

    UniqueFd socket_;
    UniqueFd wake_;  // an eventfd that becomes readable for good on stop
    std::uint16_t port_ = 0;
};

}  // namespace base::net
