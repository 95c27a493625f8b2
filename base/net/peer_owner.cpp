#include "base/net/peer_owner.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "base/os_error.hpp"

namespace base::net {

namespace {

constexpr std::string_view kCannotTell = "The system cannot tell who holds a local connection: ";
// The kernel answers while the question is sent; this only bounds a reply that never comes.
constexpr timeval kAnswerPatience{1, 0};

// What the kernel knows of one socket.
struct Found {
    uid_t owner;
    std::uint32_t inode;  // 0 when no process holds the socket
};

// The address that `lookup` (getsockname or getpeername) gives `socket`: the errno of the
// failure, 0 on success.
int address_of(int socket, int (*lookup)(int, sockaddr*, socklen_t*), sockaddr_in& address) {
    socklen_t size = sizeof address;
    if (lookup(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return errno;
    return address.sin_family == AF_INET ? 0 : EAFNOSUPPORT;
}

// Asks for the TCP socket whose own address is `own` and whose other end is `other`;
// nothing when the kernel knows none.
Result<std::optional<Found>> ask(int netlink, std::uint32_t sequence, const sockaddr_in& own, const sockaddr_in& other) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question{};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = sequence;
    question.request.sdiag_family = AF_INET;
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0u;
    question.request.id.idiag_sport = own.sin_port;
    question.request.id.idiag_dport = other.sin_port;
    question.request.id.idiag_src[0] = own.sin_addr.s_addr;
    question.request.id.idiag_dst[0] = other.sin_addr.s_addr;
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink, &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        return error(os_error_text(errno));
    }
    for (;;) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t received = ::recv(netlink, answer, sizeof answer, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received < 0) return error(os_error_text(errno));
        int left = static_cast<int>(received);
        for (auto* message = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            // What is left of an earlier question that gave up waiting.
            if (message->nlmsg_seq != sequence) continue;
            if (message->nlmsg_type == NLMSG_ERROR && message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                const int failure = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
                if (failure == ENOENT) return std::optional<Found>();
                return error(os_error_text(failure));
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                return error(os_error_text(EBADMSG));
            }
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            return std::optional<Found>(Found{socket->idiag_uid, socket->idiag_inode});
        }
    }
}

}  // namespace

Result<PeerOwners> PeerOwners::open(int listening) {
    UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink) return error(os_error_text(errno));
    ::setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerPatience, sizeof kAnswerPatience);
    PeerOwners owners(std::move(netlink));
    sockaddr_in own{};
    if (const int failure = address_of(listening, ::getsockname, own); failure != 0) {
        return error(os_error_with(kCannotTell, failure));
    }
    // A listening socket is found by its own address alone, whatever the other end says.
    const Result<std::optional<Found>> found = ask(owners.netlink_.get(), ++owners.sequence_, own, sockaddr_in{});
    if (!found) return error(std::string(kCannotTell) + found.error());
    if (!*found) return error(os_error_with(kCannotTell, ENOENT));
    return owners;
}

Result<PeerOwner> PeerOwners::of(int connection) {
    sockaddr_in peer{};
    sockaddr_in own{};
    if (const int failure = address_of(connection, ::getpeername, peer); failure != 0) {
        // Reset before it was asked about: the connection has no other end any more.
        if (failure == ENOTCONN) return PeerOwner::Gone;
        return error(os_error_text(failure));
    }
    if (const int failure = address_of(connection, ::getsockname, own); failure != 0) {
        return error(os_error_text(failure));
    }
    // The peer socket's own address is our peer's, and its other end is us.
    const std::optional<Found> found = OV_TRY(ask(netlink_.get(), ++sequence_, peer, own));
    // None, or one that no process holds (closed, waiting out its time): nobody can read an answer.
    if (!found || found->inode == 0) return PeerOwner::Gone;
    return found->owner == ::geteuid() ? PeerOwner::OwnUser : PeerOwner::OtherUser;
}

}  // namespace base::net
