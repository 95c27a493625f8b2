// Another local user crowds the user's local bridge with silent connections, with clients
// that trickle their heads a byte at a time, with clients that send a whole head without the
// token and then trickle its body, and with complete heads that are never closed, while the
// panel goes on working: every one is closed at once, unanswered, and counted. Two real
// users, each in a process of its own, so the memory measured is the bridge's alone.

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "bridges/premiere/local_install.hpp"
#include "bridges/premiere/local_server.hpp"
#include "bridges/premiere/premiere_test_support.hpp"
#include "tests/support/peak_memory.hpp"
#include "tests/support/test_users.hpp"
#include "tools/premiere-panel/http_panel.hpp"

namespace premiere_local {
namespace {

using Clock = std::chrono::steady_clock;
using premiere::Json;
using testing_support::Channel;
using testing_support::RoleAs;

constexpr std::size_t kSilent = kMostWaiting + 60;  // more than the gate watches at once
constexpr std::size_t kTricklers = 40;
constexpr std::chrono::milliseconds kTrickleEvery{100};
// As many as the bridge has serving threads: each sends a whole PUT head without a token,
// then one byte of its body every two seconds.
constexpr std::size_t kSlowBodies = kServingThreads;
constexpr std::chrono::milliseconds kBodyByteEvery{2000};
// Complete heads that are never closed nor read from, this many a second.
constexpr std::size_t kNeverClosedPerSecond = 10;
// The crowd opened at the start, beside those that never close, which keep coming.
constexpr std::size_t kOpenedAtTheStart = kSilent + kTricklers + kSlowBodies;
// How long the panel keeps working under the crowd: past the head deadline, so that a
// hostile connection that had reached the gate would have been cut while the panel still
// measures.
constexpr std::chrono::milliseconds kPanelWorks = kHeadDeadline + std::chrono::seconds(2);
// Another user's connection is closed as soon as it is accepted; the crowd looks every 0.1 s.
constexpr std::chrono::milliseconds kClosedAtOnce{1000};
constexpr std::chrono::milliseconds kPanelPatience{1000};
// The bridge's own growth under the crowd: its waiting heads are a few kilobytes each.
constexpr std::size_t kMemoryGrowthBound = 48u * 1024 * 1024;

enum class Kind { Silent, TricklesHead, TricklesBody, NeverCloses };

struct Hostile {
    premiere_panel::RawClient client;
    Clock::time_point opened;
    Kind kind = Kind::Silent;
    std::size_t sent = 0;
    std::optional<Clock::time_point> cut;
    bool answered = false;
    Clock::time_point last_sent = opened;
};

// The peer's side: opens the crowd, trickles, and notes when the bridge cuts each one, until
// the user's side is done. Answers what went wrong.
std::string crowd(Channel& port_line, Channel& attacking, Channel& done) {
    const auto port_text = port_line.receive(std::chrono::seconds(20));
    if (!port_text) return "the bridge never said its port";
    const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));
    const std::string host = "Host: 127.0.0.1:" + *port_text + "\r\n";
    const std::string endless = "GET /hello HTTP/1.1\r\n" + host + "X-Slow: " + std::string(4096, 's');
    const std::string slow_body_head = "PUT /files/panel.json HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n";
    const std::string never_closed = "GET /hello HTTP/1.1\r\n" + host + "\r\n";
    std::vector<Hostile> crowd;
    const auto open = [&](Kind kind) {
        crowd.push_back(Hostile{premiere_panel::RawClient(port), Clock::now(), kind});
        if (kind == Kind::TricklesBody) crowd.back().client.send(slow_body_head);
        if (kind == Kind::NeverCloses) crowd.back().client.send(never_closed);
    };
    for (std::size_t i = 0; i < kSilent; ++i) open(Kind::Silent);
    for (std::size_t i = 0; i < kTricklers; ++i) open(Kind::TricklesHead);
    for (std::size_t i = 0; i < kSlowBodies; ++i) open(Kind::TricklesBody);
    attacking.send("attacking");
    std::vector<pollfd> watched;
    std::size_t ticks = 0;
    while (!done.receive(kTrickleEvery)) {
        if (++ticks % (1000 / kTrickleEvery.count() / kNeverClosedPerSecond) == 0) open(Kind::NeverCloses);
        watched.clear();
        const auto now = Clock::now();
        for (Hostile& hostile : crowd) {
            if (hostile.kind == Kind::TricklesHead && !hostile.cut) {
                ::send(hostile.client.fd(), endless.data() + hostile.sent++, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            if (hostile.kind == Kind::TricklesBody && !hostile.cut && now - hostile.last_sent >= kBodyByteEvery) {
                ::send(hostile.client.fd(), "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                hostile.last_sent = now;
            }
            watched.push_back(pollfd{hostile.cut ? -1 : hostile.client.fd(), POLLIN, 0});
        }
        ::poll(watched.data(), watched.size(), 0);
        for (std::size_t i = 0; i < crowd.size(); ++i) {
            if (watched[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t count = ::recv(crowd[i].client.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (count > 0) crowd[i].answered = true;
            if (count <= 0) crowd[i].cut = Clock::now();
        }
    }
    std::string findings;
    const char* const kinds[] = {"silent", "head-trickling", "body-trickling", "never-closing"};
    std::size_t held[4] = {};
    std::size_t answered[4] = {};
    const auto ended = Clock::now();
    for (const Hostile& hostile : crowd) {
        if (hostile.answered) ++answered[static_cast<int>(hostile.kind)];
        // One opened just now has not had its time yet.
        if (!hostile.cut && ended - hostile.opened < kClosedAtOnce) continue;
        const bool cut_in_time = hostile.cut && *hostile.cut - hostile.opened < kClosedAtOnce;
        if (!cut_in_time) ++held[static_cast<int>(hostile.kind)];
    }
    for (int kind = 0; kind < 4; ++kind) {
        if (held[kind] > 0) {
            findings += std::to_string(held[kind]) + " " + kinds[kind] + " connections were not closed at once\n";
        }
        if (answered[kind] > 0) {
            findings += std::to_string(answered[kind]) + " " + kinds[kind] + " connections received bytes\n";
        }
    }
    return findings;
}

TEST(PremiereCrossUser, ACrowdOfAnotherUsersClientsIsClosedUnansweredAndCountedWithoutDelayingThePanelOrGrowingMemory) {
    auto owner = testing_support::test_user(testing_support::kOwnerUser);
    auto peer = testing_support::test_user(testing_support::kPeerUser);
    ASSERT_TRUE(owner) << owner.error();
    ASSERT_TRUE(peer) << peer.error();
    testing_support::SharedTempFolder shared;
    const std::filesystem::path owner_root = shared.folder_for(*owner, "owner");
    Channel port_line;
    Channel attacking;
    Channel done;

    RoleAs user(*owner, [&]() -> std::string {
        testing_support::FakeAppHandle app(owner_root);
        auto installed = install(app, 0, premiere::now);
        if (!installed || !installed->server) return "the bridge did not start";
        const std::uint16_t port = installed->server->port();
        premiere_panel::HttpPanel panel(port);
        const auto requests = [&] {
            return std::vector<std::pair<std::string, std::string>>{
                {"hello", panel.request_bytes("GET", "/hello")},
                {"pairing", panel.request_bytes("POST", "/pair", Json{{"transportProtocol", 1}})},
                {"pairing state", panel.request_bytes("GET", "/pair")},
                {"listing", panel.request_bytes("GET", "/files")},
            };
        };
        // The answers without a crowd, with a pairing already waiting and the panel's secret known.
        panel.set_challenge("the-panels-secret");
        installed->state->lock()->token = digest("the-panels-secret");
        premiere_panel::send_request(port, requests()[1].second);
        std::vector<std::string> expected;
        for (const auto& [name, bytes] : requests()) expected.push_back(premiere_panel::send_request(port, bytes));

        port_line.send(std::to_string(port));
        if (!attacking.receive(std::chrono::seconds(20))) return "the crowd never came";
        testing_support::reset_peak_memory();
        const std::size_t before = testing_support::resident_memory_bytes();
        std::string findings;
        const auto until = Clock::now() + kPanelWorks;
        std::size_t rounds = 0;
        while (Clock::now() < until) {
            ++rounds;
            const auto all = requests();
            for (std::size_t i = 0; i < all.size(); ++i) {
                const auto began = Clock::now();
                const std::string answer = premiere_panel::send_request(port, all[i].second);
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
                if (answer != expected[i]) findings += all[i].first + " was answered otherwise: " + answer + "\n";
                if (took > kPanelPatience) findings += all[i].first + " took " + std::to_string(took.count()) + " ms\n";
            }
        }
        const std::size_t peak = testing_support::peak_memory_bytes();
        if (peak > before + kMemoryGrowthBound + testing_support::kSanitizerAllowance) {
            findings += "the bridge grew from " + std::to_string(before) + " to " + std::to_string(peak) + " bytes\n";
        }
        if (rounds < 2) findings += "the panel made only " + std::to_string(rounds) + " rounds\n";
        if (const std::uint64_t closed = installed->server->other_users_closed(); closed < kOpenedAtTheStart) {
            findings += "the bridge counted " + std::to_string(closed) + " of the other user's connections closed\n";
        }
        done.send("done");
        return findings;
    });
    RoleAs attacker(*peer, [&] { return crowd(port_line, attacking, done); });
    EXPECT_EQ(user.finish(), "");
    done.send("done");
    EXPECT_EQ(attacker.finish(), "");
}

}  // namespace
}  // namespace premiere_local
