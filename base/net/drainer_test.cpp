#include "base/net/drainer.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/socket_pair.hpp"

namespace base::net {
namespace {

using namespace std::chrono_literals;

using testing_support::connected_pair;
using Pair = testing_support::SocketPair;

// Whether the server's end has been closed within `patience`. Its writing is shut down as it
// is handed over, so only a hang-up tells the close from the drain.
bool closed_within(const UniqueFd& client, std::chrono::milliseconds patience) {
    pollfd watched{client.get(), 0, 0};
    return ::poll(&watched, 1, static_cast<int>(patience.count())) > 0 && (watched.revents & POLLHUP) != 0;
}

// A drain that never ended would hold a descriptor for every client that stopped reading.
TEST(Drainer, ADrainEndsWhenTheClientEndsItsSideSpendsItsBytesPausesTooLongOrRunsOutOfTime) {
    struct Case {
        const char* name;
        DrainLimits limits;
        std::string sent;  // what the client sends after the hand-over
        bool ends_its_side;
    };
    const Case cases[] = {
        {"the client ends its side", {10s, 10s, 1024, 8}, "rest of the body", true},
        {"the bytes are spent", {10s, 10s, 10, 8}, std::string(100, 'b'), false},
        {"the client pauses too long", {100ms, 10s, 1024, 8}, "", false},
        {"its time is up", {10s, 200ms, 1024, 8}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto drainer = Drainer::start(c.limits);
        ASSERT_TRUE(drainer) << drainer.error();
        Pair pair = connected_pair();
        (*drainer)->add(Connection(std::move(pair.server), 1s));
        const ssize_t sent = ::send(pair.client.get(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
        ASSERT_EQ(sent, static_cast<ssize_t>(c.sent.size()));
        if (c.ends_its_side) ::shutdown(pair.client.get(), SHUT_WR);
        EXPECT_TRUE(closed_within(pair.client, 5s));
    }
}

TEST(Drainer, OneMoreThanItsBoundClosesTheOneThatHasDrainedLongestAndTheStopClosesTheRest) {
    auto drainer = Drainer::start({10s, 10s, 1024, 2});
    ASSERT_TRUE(drainer) << drainer.error();
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 3; ++i) {
        Pair pair = connected_pair();
        (*drainer)->add(Connection(std::move(pair.server), 1s));
        clients.push_back(std::move(pair.client));
    }
    EXPECT_TRUE(closed_within(clients[0], 5s));
    EXPECT_FALSE(closed_within(clients[1], 0ms));
    EXPECT_FALSE(closed_within(clients[2], 0ms));
    drainer->reset();
    EXPECT_TRUE(closed_within(clients[1], 0ms));
    EXPECT_TRUE(closed_within(clients[2], 0ms));
}

}  // namespace
}  // namespace base::net
