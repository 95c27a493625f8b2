#include "base/net/head_gate.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_client.hpp"
#include "tests/support/socket_pair.hpp"

namespace base::net {
namespace {

using namespace std::chrono_literals;

using testing_support::connected_pair;
using Pair = testing_support::SocketPair;

void send_text(const UniqueFd& client, std::string_view text) {
    ASSERT_EQ(::send(client.get(), text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Whether the server has ended its side of `client` within `patience`.
bool ended(const UniqueFd& client, std::chrono::milliseconds patience) {
    pollfd watched{client.get(), POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(patience.count())) <= 0) return false;
    char byte;
    return ::recv(client.get(), &byte, 1, MSG_DONTWAIT) <= 0;
}

// What left the gate: each connection's head (or how reading it ended) and the body bytes
// that waited unread in it.
struct Left {
    std::string head;
    ReadEnd end = ReadEnd::Complete;
    std::size_t buffered = 0;
};

class Departures {
public:
    /** Records each connection that leaves; `answer`, when given, is written to it first. */
    HeadGate::Handler handler(std::string answer = "") {
        return [this, answer](Connection& connection, ReadOutcome& head) {
            if (!answer.empty()) connection.write_all(answer);
            std::unique_lock lock(mutex_);
            left_.push_back(Left{head.bytes, head.end, connection.buffered()});
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_; });
        };
    }
    /** Waits until `count` connections have left; all that have left. */
    std::vector<Left> await(std::size_t count, std::chrono::milliseconds patience = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, patience, [&] { return left_.size() >= count; });
        return left_;
    }
    /** While held, the handler (and so the gate's thread) waits. */
    void hold(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Left> left_;
    bool held_ = false;
};

GateLimits limits(std::size_t most_waiting = 64) { return GateLimits{1024, 2000ms, most_waiting, 2000ms}; }

void do_nothing(int) {}

TEST(HeadGate, ConnectionsThatArriveWhileSignalsInterruptItsWaitAreAllWatched) {
    // The gate's thread alone takes the signal: it starts before this thread blocks it, and
    // the thread that sends it inherits the block.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = do_nothing;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    Departures departures;
    constexpr std::size_t kConnections = 300;
    // Room for all of them: none is dropped for the bound.
    auto gate = HeadGate::start(limits(kConnections), departures.handler());
    ASSERT_TRUE(gate) << gate.error();
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    std::atomic<bool> stop = false;
    std::thread interrupter([&] {
        while (!stop) {
            ::kill(::getpid(), SIGUSR1);
            std::this_thread::sleep_for(20us);
        }
    });

    std::vector<UniqueFd> clients;
    for (std::size_t i = 0; i < kConnections; ++i) {
        Pair pair = connected_pair();
        send_text(pair.client, "GET /" + std::to_string(i) + " HTTP/1.1\r\n\r\n");
        (*gate)->admit(std::move(pair.server));
        clients.push_back(std::move(pair.client));
        if (i % 10 == 0) std::this_thread::sleep_for(1ms);
    }
    const std::vector<Left> left = departures.await(kConnections);
    stop = true;
    interrupter.join();
    gate->reset();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(left.size(), kConnections);
    for (const Left& one : left) EXPECT_EQ(one.end, ReadEnd::Complete) << one.head;
}

TEST(HeadGate, AFullGateHoldsTheNextAcceptUntilOneLeavesAndDropsNoneForRoom) {
    constexpr std::size_t kBound = 3;
    Departures departures;
    auto gate = HeadGate::start(limits(kBound), departures.handler());
    ASSERT_TRUE(gate) << gate.error();
    // Silent connections up to the bound; the first one speaks only later.
    std::vector<UniqueFd> silent;
    for (std::size_t i = 0; i < kBound; ++i) {
        ASSERT_TRUE((*gate)->wait_for_room());
        Pair pair = connected_pair();
        (*gate)->admit(std::move(pair.server));
        silent.push_back(std::move(pair.client));
    }
    std::atomic<bool> room = false;
    std::thread acceptor([&] { room = (*gate)->wait_for_room(); });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(room) << "the gate made room by dropping a connection";
    for (const UniqueFd& client : silent) EXPECT_FALSE(ended(client, 0ms));

    send_text(silent[0], "GET /spoke HTTP/1.1\r\n\r\n");
    acceptor.join();
    EXPECT_TRUE(room);
    ASSERT_EQ(departures.await(1).size(), 1u);
    EXPECT_EQ(departures.await(1)[0].head, "GET /spoke HTTP/1.1\r\n\r\n");
}

TEST(HeadGate, AStopEndsTheWaitForRoom) {
    Departures departures;
    auto gate = HeadGate::start(limits(1), departures.handler());
    ASSERT_TRUE(gate) << gate.error();
    Pair pair = connected_pair();
    (*gate)->admit(std::move(pair.server));
    std::atomic<bool> room = true;
    std::thread acceptor([&] { room = (*gate)->wait_for_room(); });
    (*gate)->stop();
    acceptor.join();
    EXPECT_FALSE(room);
    EXPECT_TRUE(ended(pair.client, 2000ms)) << "the waiting connection is closed at the stop";
}

TEST(HeadGate, ARequestLeavesOnlyOnceTheBodyItsServerAsksForHasCome) {
    Departures departures;
    GateLimits body_limits = limits();
    body_limits.body_deadline = 1000ms;
    // The body's length is the head's one digit after "/".
    auto gate = HeadGate::start(body_limits, departures.handler(),
                                [](const std::string& head) { return static_cast<std::size_t>(head[5] - '0'); });
    ASSERT_TRUE(gate) << gate.error();

    Pair whole = connected_pair();
    send_text(whole.client, "PUT /5 HTTP/1.1\r\n\r\nab");
    (*gate)->admit(std::move(whole.server));
    Pair never = connected_pair();
    send_text(never.client, "PUT /9 HTTP/1.1\r\n\r\nabc");
    (*gate)->admit(std::move(never.server));
    Pair none = connected_pair();
    send_text(none.client, "GET /0 HTTP/1.1\r\n\r\n");
    (*gate)->admit(std::move(none.server));

    // Only the request without a body has left; the first one's body comes in parts.
    std::vector<Left> left = departures.await(1);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].head, "GET /0 HTTP/1.1\r\n\r\n");
    send_text(whole.client, "cd");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(departures.await(1, 0ms).size(), 1u);
    send_text(whole.client, "e");

    left = departures.await(3);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[1].head, "PUT /5 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(left[1].end, ReadEnd::Complete);
    EXPECT_EQ(left[1].buffered, 5u);
    // The body that never came whole leaves at its deadline.
    EXPECT_EQ(left[2].end, ReadEnd::TimedOut);
}

// A client that goes on sending after its answer (a body after a 401) is drained while the
// gate's thread is busy with another connection: the gate pays nothing for each byte drained,
// so a head that waits there never waits behind another client's body.
TEST(HeadGate, AClientSendingAfterItsAnswerIsDrainedWhileTheGatesThreadIsHeldElsewhere) {
    GateLimits generous = limits();
    generous.drain_pause = 10s;
    generous.drain_time = 20s;
    generous.drain_bytes = 8 * 1024 * 1024;
    Departures departures;
    auto gate = HeadGate::start(generous, departures.handler("answered"));
    ASSERT_TRUE(gate) << gate.error();

    Pair streamer = connected_pair();
    // A small send queue: the client can go on sending only while its bytes are being read.
    const int queue = 4096;
    ASSERT_EQ(::setsockopt(streamer.client.get(), SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue), 0);
    send_text(streamer.client, "PUT /stream HTTP/1.1\r\n\r\n");
    (*gate)->admit(std::move(streamer.server));
    EXPECT_EQ(testing_support::received_until_the_end(streamer.client), "answered");

    departures.hold(true);
    Pair holder = connected_pair();
    send_text(holder.client, "GET /hold HTTP/1.1\r\n\r\n");
    (*gate)->admit(std::move(holder.server));
    EXPECT_EQ(departures.await(2).size(), 2u) << "the second connection never reached the handler";

    // The gate's thread now waits in the handler; the streamer sends a megabyte meanwhile.
    const timeval patience{5, 0};
    ASSERT_EQ(::setsockopt(streamer.client.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience), 0);
    constexpr std::size_t kBody = 1024 * 1024;
    const std::string chunk(16 * 1024, 'b');
    std::size_t sent = 0;
    while (sent < kBody) {
        const ssize_t count = ::send(streamer.client.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    departures.hold(false);
    EXPECT_EQ(sent, kBody) << "nobody read the body while the gate's thread was busy";
}

}  // namespace
}  // namespace base::net
