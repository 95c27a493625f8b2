#pragma once
// Whose the other end of a loopback TCP connection is. Any local user can connect to a
// loopback port, so a server that serves only the user it runs as asks this before it reads
// a byte. The kernel's socket diagnostics (netlink, NETLINK_SOCK_DIAG) look the peer socket
// up by the connection's exact addresses and name the user who owns it; no privilege is
// needed, and one netlink socket serves every question of the thread that holds it.

#include <sys/types.h>

#include <cstdint>

#include "base/files/unique_fd.hpp"
#include "base/result.hpp"

namespace base::net {

enum class PeerOwner {
    OwnUser,    // a socket of the user this process runs as (its effective user)
    OtherUser,  // a socket of another local user
    Gone,       // no process holds the peer socket any more (closed or reset): nobody can read an answer
};

class PeerOwners {
public:
    /**
     * The netlink socket for the questions (close-on-exec), once the kernel has named the
     * owner of `listening`, a listening TCP socket of this process: a system that cannot
     * tell owners fails here, not on every connection later. The error is the system's
     * (a descriptor that cannot be had), or says that the system cannot tell owners.
     */
    static Result<PeerOwners> open(int listening);

    /**
     * Whose the other end of the IPv4 TCP connection `connection` is. The error says why the
     * kernel could not be asked or its answer not be read.
     */
    Result<PeerOwner> of(int connection);

private:
    explicit PeerOwners(UniqueFd netlink) : netlink_(std::move(netlink)) {}

    UniqueFd netlink_;
    std::uint32_t sequence_ = 0;  // of the last question, to tell its answer from a late one
};

}  // namespace base::net
