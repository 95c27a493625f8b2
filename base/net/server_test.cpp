#include "base/net/server.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/loopback_client.hpp"

namespace base::net {
namespace {

using namespace std::chrono_literals;
using testing_support::connect_loopback;
using testing_support::received_until_the_end;

constexpr std::string_view kHead = "GET / HTTP/1.1\r\n\r\n";
constexpr GateLimits kLimits{1024, 5s, 16, 5s};

// Whether the server has ended its side of `client` within `patience` (what it sent before
// is read and dropped).
bool ended(const UniqueFd& client, std::chrono::milliseconds patience) {
    const auto until = Clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd watched{client.get(), POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(std::max(left, 0ms).count())) <= 0) return false;
        char chunk[256];
        if (::recv(client.get(), chunk, sizeof chunk, MSG_DONTWAIT) <= 0) return true;
    }
}

// Counts what the server did, so the test can wait for each step instead of for time.
class Steps {
public:
    void add(int& counter) {
        std::lock_guard lock(mutex_);
        ++counter;
        changed_.notify_all();
    }
    bool wait_for(const int& counter, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return counter >= count; });
    }
    int left_gate = 0;
    int served = 0;
    int finished = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A server whose every request is served, and held until the client sends more or the
// connection is interrupted.
std::unique_ptr<Server> holding_server(WorkerPolicy policy, Steps& steps) {
    auto listener = Listener::open_loopback(0);
    if (!listener) return nullptr;
    auto server = Server::start(std::move(*listener), kLimits, policy,
                                {.at_gate =
                                     [&steps](Connection&, ReadOutcome& head) {
                                         steps.add(steps.left_gate);
                                         return head.complete();
                                     },
                                 .serve = [&steps](Connection& connection, ReadOutcome&) {
                                     steps.add(steps.served);
                                     connection.await_input(24h);
                                     static_cast<void>(connection.read_head(1024));
                                     steps.add(steps.finished);
                                     return 0ms;
                                 }});
    return server ? std::move(*server) : nullptr;
}

struct PolicyCase {
    const char* name;
    WorkerPolicy policy;
    int clients;                  // each sends a whole head, one after the other has left the gate
    std::vector<int> dropped;     // closed unserved while the first is being served
    std::vector<int> kept;        // still open (served, or waiting to be) until the stop
};

TEST(Server, EachWorkerPolicyHoldsItsBoundAndTheStopEndsEveryConnectionItHolds) {
    const PolicyCase cases[] = {
        {"a thread each, one at most: the second is closed", ThreadPerConnection{1}, 2, {1}, {0}},
        {"a thread each, two at most: both are served", ThreadPerConnection{2}, 2, {}, {0, 1}},
        {"a pool of one with one waiting: the third drops the second", ServingPool{1, 1}, 3, {1}, {0, 2}},
    };
    for (const PolicyCase& test : cases) {
        SCOPED_TRACE(test.name);
        Steps steps;
        auto server = holding_server(test.policy, steps);
        ASSERT_TRUE(server);
        std::vector<UniqueFd> clients;
        for (int i = 0; i < test.clients; ++i) {
            clients.push_back(connect_loopback(server->port()));
            ASSERT_TRUE(clients.back());
            ASSERT_EQ(::send(clients.back().get(), kHead.data(), kHead.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(kHead.size()));
            ASSERT_TRUE(steps.wait_for(steps.left_gate, i + 1));
            if (i == 0) {
                ASSERT_TRUE(steps.wait_for(steps.served, 1));
            }
        }
        for (int i : test.dropped) EXPECT_TRUE(ended(clients[i], 5s)) << "client " << i;
        for (int i : test.kept) EXPECT_FALSE(ended(clients[i], 0ms)) << "client " << i;

        // The served connections wait for their clients, which send nothing more: only the
        // stop's interrupt lets the serving threads end.
        server.reset();
        EXPECT_EQ(steps.finished, steps.served);
        for (int i : test.kept) EXPECT_TRUE(ended(clients[i], 5s)) << "client " << i;
    }
}

TEST(Server, ConnectionsBeyondTheGatesBoundWaitInTheListeningQueueAndNoneIsDropped) {
    // Two silent connections fill a gate of two: the requests after them wait in the
    // listening queue instead of pushing the silent ones out unanswered, and leave the gate
    // once those have had their whole deadline, in the order they came.
    auto listener = Listener::open_loopback(0);
    ASSERT_TRUE(listener);
    std::mutex mutex;
    std::vector<std::string> departures;
    auto server = Server::start(std::move(*listener), GateLimits{1024, 500ms, 2, 5s}, ServingPool{1, 1},
                                {.at_gate =
                                     [&](Connection& connection, ReadOutcome& head) {
                                         std::lock_guard lock(mutex);
                                         departures.push_back(head.complete() ? head.bytes : "timed out");
                                         if (head.complete()) connection.write_all("answered");
                                         return false;
                                     },
                                 .serve = [](Connection&, ReadOutcome&) { return 0ms; }});
    ASSERT_TRUE(server);
    std::vector<UniqueFd> silent;
    for (int i = 0; i < 2; ++i) silent.push_back(connect_loopback((*server)->port()));
    std::vector<std::string> heads;
    std::vector<UniqueFd> requests;
    for (int i = 0; i < 4; ++i) {
        heads.push_back("GET /" + std::to_string(i) + " HTTP/1.1\r\n\r\n");
        requests.push_back(connect_loopback((*server)->port()));
        ASSERT_EQ(::send(requests.back().get(), heads.back().data(), heads.back().size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(heads.back().size()));
    }
    for (const UniqueFd& request : requests) EXPECT_EQ(received_until_the_end(request), "answered");
    server->reset();
    std::vector<std::string> expected{"timed out", "timed out"};
    expected.insert(expected.end(), heads.begin(), heads.end());
    EXPECT_EQ(departures, expected);
}

TEST(Server, AFaultWhileServingEndsThatConnectionOnly) {
    auto listener = Listener::open_loopback(0);
    ASSERT_TRUE(listener);
    int calls = 0;
    auto server = Server::start(std::move(*listener), kLimits, ServingPool{1, 4},
                                {.at_gate = [](Connection&, ReadOutcome& head) { return head.complete(); },
                                 .serve = [&calls](Connection& connection, ReadOutcome&) {
                                     if (++calls == 1) throw std::runtime_error("out of memory");
                                     connection.write_all("served");
                                     return 0ms;
                                 }});
    ASSERT_TRUE(server);
    for (const char* expected : {"", "served"}) {
        const UniqueFd client = connect_loopback((*server)->port());
        ASSERT_EQ(::send(client.get(), kHead.data(), kHead.size(), MSG_NOSIGNAL), static_cast<ssize_t>(kHead.size()));
        EXPECT_EQ(received_until_the_end(client), expected);
    }
}

// Runs only as an unprivileged user (base/CMakeLists.txt): root is never held to the limit
// of threads. A thread that cannot start is the start's error, not an exception that would
// end the application.
TEST(Server, AThreadThatCannotStartIsTheErrorOfTheStart) {
    auto listener = Listener::open_loopback(0);
    ASSERT_TRUE(listener);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &previous), 0);
    rlimit none = previous;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    auto server = Server::start(std::move(*listener), kLimits, ServingPool{1, 1}, {});
    ::setrlimit(RLIMIT_NPROC, &previous);
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error(), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace base::net
