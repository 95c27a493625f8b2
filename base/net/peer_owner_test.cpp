// Whose the other end of a connection is: the user of a server asks, for its own
// connections, for another local user's and for clients that have already gone; then the
// same through a server's life cycle, which serves its own user only. Two real users, each in
// a process of its own: only root can play both, so scripts/test runs these in its root run,
// while every question is asked unprivileged.

#include "base/net/peer_owner.hpp"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/net/listener.hpp"
#include "base/net/server.hpp"
#include "tests/support/loopback_client.hpp"
#include "tests/support/test_users.hpp"

namespace base::net {
namespace {

using namespace std::chrono_literals;
using testing_support::connect_loopback;
using testing_support::received_until_the_end;

constexpr std::string_view kHead = "GET / HTTP/1.1\r\n\r\n";

const char* name_of(PeerOwner owner) {
    switch (owner) {
        case PeerOwner::OwnUser: return "own user";
        case PeerOwner::OtherUser: return "other user";
        case PeerOwner::Gone: return "gone";
    }
    return "?";
}

// The user, in a process of its own, plays the role a case gives it; another local user, in
// another, connects each time the user asks it to. The user says its port, then asks
// ("connect", answered "connected" once the connection has sent `kHead`) until it says
// "done". The other user holds each connection until the user's side ends it, and notes
// whatever it received: another user's connection is never answered.
class PeerOwnerCrossUser : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner_) << owner_.error();
        ASSERT_TRUE(peer_) << peer_.error();
    }

    void play(const std::function<std::string()>& user_role) {
        testing_support::RoleAs user(*owner_, user_role);
        testing_support::RoleAs other(*peer_, [this] { return other_user(); });
        EXPECT_EQ(user.finish(), "");
        orders_.send("done");
        EXPECT_EQ(other.finish(), "");
    }

    // In the user's role.
    void say_port(std::uint16_t port) { port_line_.send(std::to_string(port)); }
    bool other_user_connects() {
        orders_.send("connect");
        return connected_.receive(10s).has_value();
    }
    void done() { orders_.send("done"); }

private:
    std::string other_user() {
        const auto port = port_line_.receive(20s);
        if (!port) return "the user never said its port";
        std::string findings;
        for (std::optional<std::string> order; (order = orders_.receive(30s)) && *order == "connect";) {
            const UniqueFd client = connect_loopback(static_cast<std::uint16_t>(std::stoi(*port)));
            if (!client) return "could not connect";
            ::send(client.get(), kHead.data(), kHead.size(), MSG_NOSIGNAL);
            connected_.send("connected");
            const std::string received = received_until_the_end(client);
            if (!received.empty()) findings += "another user's connection received " + received + "\n";
        }
        return findings;
    }

    Result<testing_support::TestUser> owner_ = testing_support::test_user(testing_support::kOwnerUser);
    Result<testing_support::TestUser> peer_ = testing_support::test_user(testing_support::kPeerUser);
    testing_support::Channel port_line_;
    testing_support::Channel orders_;
    testing_support::Channel connected_;
};

TEST_F(PeerOwnerCrossUser, TheSystemTellsWhoseTheOtherEndOfEachConnectionIs) {
    enum class Client { Own, OtherUsers, ClosedBeforeTheQuestion, ResetBeforeTheQuestion };
    struct Case {
        const char* name;
        Client client;
        PeerOwner expected;
    };
    // A client that has gone can read no answer, whoever it was: its connection is not served.
    const Case cases[] = {
        {"the user's own connection", Client::Own, PeerOwner::OwnUser},
        {"another user's connection", Client::OtherUsers, PeerOwner::OtherUser},
        {"a client that closed before the question", Client::ClosedBeforeTheQuestion, PeerOwner::Gone},
        {"a client that reset before the question", Client::ResetBeforeTheQuestion, PeerOwner::Gone},
    };
    play([&]() -> std::string {
        auto listener = Listener::open_loopback(0);
        if (!listener) return listener.error();
        auto owners = PeerOwners::open(listener->fd());
        if (!owners) return owners.error();
        say_port(listener->port());
        std::string findings;
        for (const Case& c : cases) {
            UniqueFd client;
            if (c.client == Client::OtherUsers) {
                if (!other_user_connects()) return "the other user never connected";
            } else {
                client = connect_loopback(listener->port());
                if (c.client == Client::ResetBeforeTheQuestion) {
                    const linger at_once{1, 0};
                    ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
                }
                if (c.client != Client::Own) client.reset();
            }
            const std::optional<UniqueFd> accepted = listener->accept();
            const Result<PeerOwner> owner = owners->of(accepted->get());
            if (!owner) {
                findings += std::string(c.name) + ": " + owner.error() + "\n";
            } else if (*owner != c.expected) {
                findings += std::string(c.name) + ": " + name_of(*owner) + "\n";
            }
        }
        done();
        return findings;
    });
}

TEST_F(PeerOwnerCrossUser, AServerClosesAnotherUsersConnectionUnreadAndCountsItWhileServingItsOwn) {
    play([&]() -> std::string {
        auto listener = Listener::open_loopback(0);
        if (!listener) return listener.error();
        const std::uint16_t port = listener->port();
        int left_gate = 0;  // the gate's thread's own, read once the server has stopped
        auto server = Server::start(std::move(*listener), GateLimits{1024, 5s, 16, 5s}, ServingPool{1, 4},
                                    {.at_gate =
                                         [&left_gate](Connection& connection, ReadOutcome&) {
                                             ++left_gate;
                                             connection.write_all("answered");
                                             return false;
                                         },
                                     .serve = [](Connection&, ReadOutcome&) { return 0ms; }});
        if (!server) return server.error();
        say_port(port);
        std::string findings;
        for (int round = 0; round < 2; ++round) {
            if (!other_user_connects()) return "the other user never connected";
            const UniqueFd own = connect_loopback(port);
            ::send(own.get(), kHead.data(), kHead.size(), MSG_NOSIGNAL);
            if (received_until_the_end(own) != "answered") findings += "the user's own request was not answered\n";
        }
        done();
        const std::uint64_t closed = (*server)->other_users_closed();
        server->reset();
        if (closed != 2) findings += "other users' connections counted: " + std::to_string(closed) + "\n";
        if (left_gate != 2) findings += "connections that reached the gate: " + std::to_string(left_gate) + "\n";
        return findings;
    });
}

}  // namespace
}  // namespace base::net
