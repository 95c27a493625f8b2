#pragma once
// Two connected ends of a local stream socket, for tests that hand a server's end to what
// they test and keep the client's.

#include <sys/socket.h>

#include "base/files/unique_fd.hpp"

namespace testing_support {

struct SocketPair {
    base::UniqueFd client;
    base::UniqueFd server;
};

/** Both ends close-on-exec; none when the system gives none. */
inline SocketPair connected_pair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
    return SocketPair{base::UniqueFd(ends[0]), base::UniqueFd(ends[1])};
}

}  // namespace testing_support
