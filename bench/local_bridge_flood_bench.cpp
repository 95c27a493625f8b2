// A local user floods the local Premiere bridge with connections from a few processes of its
// own, as fast as they go, in turn: one asks for the greeting, one writes the panel's
// heartbeat with a made-up bearer and no body, and one writes it with a made-up bearer and a
// body of 2,000,000 bytes, which it goes on sending after the answer has come. Beside it the
// paired panel polls every 0.5 s (the listing, its heartbeat written, the application's
// heartbeat read), and the page's bridge commands go through the dispatcher on the
// process's main context, posted from another thread as the page's messages arrive there.
// Prints the flood's rate and how its connections ended, how many of another user's the
// bridge closed, what share of the panel's requests was answered and within what time, how
// many were cut without an answer, and how long each page command waited from being posted
// to being answered. Against another user's flood, the targets: at least 99 % of the panel's
// requests answered, each within 1 s, and every page command within 0.25 s. Against the
// user's own flood, which the bridge cannot refuse: none of the panel's requests cut without
// an answer.
//
// The floods: another user (orvane-test-peer) with 8 and with 12 processes of 64
// connections in flight each, then the bridge's own user (orvane-test) with 12 of 64; or
// the one flood given. Run as root: the bridge runs as orvane-test, each flood in processes
// of their own (scripts/lib/test_users.sh makes the users). Loopback only; every flooding
// process stops by itself after the run's time or its connection cap.
//
//   bench_local_bridge_flood [seconds=20] [other|same processes connections-in-flight-per-process]

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/dispatcher.hpp"
#include "base/files/unique_fd.hpp"
#include "bridges/premiere/local_install.hpp"
#include "tests/support/fake_app_handle.hpp"
#include "tests/support/test_users.hpp"
#include "tools/premiere-panel/http_panel.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::Channel;
using testing_support::RoleAs;

constexpr std::chrono::milliseconds kPanelEvery{500};
constexpr std::chrono::milliseconds kPanelPatience{1000};
// A panel request still unanswered after this counts as lost.
constexpr std::chrono::milliseconds kPanelGivesUp{5000};
constexpr std::chrono::milliseconds kCommandEvery{100};
constexpr int kStatusEvery = 5;  // every fifth page command is the full Premiere status
constexpr double kCommandPatienceMilliseconds = 250;
constexpr double kAnsweredShareWanted = 0.99;
// The bound on each flooding process, beside the run's time.
constexpr std::size_t kMostConnectionsPerProcess = 5'000'000;
// A flooding connection not answered within this is given up and counted.
constexpr std::chrono::milliseconds kFloodGivesUp{5000};

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

std::string figure(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ---- the flood ----

enum class Kind { Greeting, BogusWrite, Streamer };
constexpr std::size_t kKinds = 3;
constexpr std::size_t kStreamedBody = 2'000'000;

struct FloodSlot {
    base::UniqueFd socket;
    Kind kind = Kind::Greeting;
    bool connected = false;
    bool answer_ended = false;  // the bridge has ended its side (a streamer may still be sending)
    std::size_t sent = 0;       // bytes of the request sent, head and body
    Clock::time_point opened;
    std::string received;
};

struct FloodCounts {
    std::size_t connections = 0;
    std::size_t answered = 0;
    std::size_t reset_or_cut = 0;  // ended without a whole answer
    std::size_t connect_failures = 0;
    std::size_t given_up = 0;
    std::size_t streamers_answered = 0;
    std::size_t streamed_whole = 0;  // streamers that sent their whole body after a whole answer
};

bool open_connection(FloodSlot& slot, std::uint16_t port) {
    slot = FloodSlot{};
    slot.socket = base::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!slot.socket) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(slot.socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        slot.socket.reset();
        return false;
    }
    slot.opened = Clock::now();
    return true;
}

std::string flood(Channel& port_line, Channel& flooding, std::chrono::seconds run, std::size_t in_flight) {
    const auto port_text = port_line.receive(std::chrono::seconds(60));
    if (!port_text) return "FAIL: the bridge never said its port";
    const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));
    const std::string host = "Host: 127.0.0.1:" + *port_text + "\r\n";
    const std::string bogus = "Authorization: Bearer not-the-panels-secret\r\n";
    const std::string heads[kKinds] = {
        "GET /hello HTTP/1.1\r\n" + host + "\r\n",
        "PUT /files/panel.json HTTP/1.1\r\n" + host + bogus + "\r\n",
        "PUT /files/panel.json HTTP/1.1\r\n" + host + bogus + "Content-Length: " + std::to_string(kStreamedBody) +
            "\r\n\r\n",
    };
    const std::string body_chunk(64 * 1024, 'b');
    const auto request_size = [&](const FloodSlot& slot) {
        const std::size_t head = heads[static_cast<std::size_t>(slot.kind)].size();
        return slot.kind == Kind::Streamer ? head + kStreamedBody : head;
    };

    std::vector<FloodSlot> slots(in_flight);
    FloodCounts counts;
    std::size_t next_kind = 0;
    const auto open = [&](FloodSlot& slot) {
        if (counts.connections >= kMostConnectionsPerProcess) return;
        if (!open_connection(slot, port)) {
            ++counts.connect_failures;
            return;
        }
        ++counts.connections;
        slot.kind = static_cast<Kind>(next_kind++ % kKinds);
    };
    // The connection's end: answered whole, or reset or cut. A streamer counts once its body is sent too.
    const auto end = [&](FloodSlot& slot) {
        const bool whole = slot.answer_ended && premiere_panel::parse_answer(slot.received).has_value();
        ++(whole ? counts.answered : counts.reset_or_cut);
        if (slot.kind == Kind::Streamer && whole) ++counts.streamers_answered;
        if (slot.kind == Kind::Streamer && whole && slot.sent == request_size(slot)) ++counts.streamed_whole;
        slot.socket.reset();
    };
    flooding.send("flooding");
    const auto until = Clock::now() + run;
    std::vector<pollfd> watched(slots.size());
    while (Clock::now() < until) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            FloodSlot& slot = slots[i];
            if (!slot.socket) open(slot);
            short events = 0;
            if (slot.socket && (!slot.connected || slot.sent < request_size(slot))) events |= POLLOUT;
            if (slot.socket && slot.connected && !slot.answer_ended) events |= POLLIN;
            watched[i] = pollfd{slot.socket ? slot.socket.get() : -1, events, 0};
        }
        if (counts.connections >= kMostConnectionsPerProcess &&
            std::none_of(slots.begin(), slots.end(), [](const FloodSlot& slot) { return bool(slot.socket); })) {
            break;
        }
        if (::poll(watched.data(), watched.size(), 50) < 0 && errno != EINTR) return "FAIL: poll failed";
        const auto now = Clock::now();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            FloodSlot& slot = slots[i];
            if (!slot.socket) continue;
            if (watched[i].revents == 0) {
                if (now - slot.opened > kFloodGivesUp) {
                    ++counts.given_up;
                    slot.socket.reset();
                }
                continue;
            }
            if (!slot.connected) {
                int problem = 0;
                socklen_t size = sizeof problem;
                ::getsockopt(slot.socket.get(), SOL_SOCKET, SO_ERROR, &problem, &size);
                if (problem != 0) {
                    // Reset once made (before this side had sent a byte), or refused.
                    ++(problem == ECONNRESET ? counts.reset_or_cut : counts.connect_failures);
                    slot.socket.reset();
                    continue;
                }
                slot.connected = true;
            }
            // As much of the request as the connection takes now: the head, then the body.
            const std::string& head = heads[static_cast<std::size_t>(slot.kind)];
            bool cut = false;
            while (!cut && slot.sent < request_size(slot)) {
                const std::string_view rest = slot.sent < head.size()
                                                  ? std::string_view(head).substr(slot.sent)
                                                  : std::string_view(body_chunk).substr(
                                                        0, std::min(body_chunk.size(), request_size(slot) - slot.sent));
                const ssize_t count = ::send(slot.socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (count > 0) {
                    slot.sent += static_cast<std::size_t>(count);
                    continue;
                }
                if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (count < 0 && errno == EINTR) continue;
                cut = true;  // the bridge reset the connection
            }
            char chunk[4096];
            while (!cut && !slot.answer_ended) {
                const ssize_t count = ::recv(slot.socket.get(), chunk, sizeof chunk, MSG_DONTWAIT);
                if (count > 0) {
                    slot.received.append(chunk, static_cast<std::size_t>(count));
                    continue;
                }
                if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (count < 0 && errno == EINTR) continue;
                if (count == 0) slot.answer_ended = true;
                else cut = true;
            }
            if (cut || (slot.answer_ended && slot.sent == request_size(slot))) end(slot);
        }
    }
    return std::to_string(counts.connections) + " " + std::to_string(counts.answered) + " " +
           std::to_string(counts.reset_or_cut) + " " + std::to_string(counts.connect_failures) + " " +
           std::to_string(counts.given_up) + " " + std::to_string(counts.streamers_answered) + " " +
           std::to_string(counts.streamed_whole);
}

// ---- the user's side: the bridge, the panel and the page's commands ----

struct PanelSample {
    bool answered = false;
    bool cut = false;  // refused, or ended without a whole answer
    double milliseconds = 0;
};

// One request on a fresh connection, as the panel makes it: answered means a whole answer
// with the status 200.
PanelSample panel_request(std::uint16_t port, const std::string& request) {
    const auto began = Clock::now();
    PanelSample sample;
    try {
        premiere_panel::RawClient client(port);
        client.send(request);
        const std::string reply = client.receive_all(kPanelGivesUp);
        const auto parsed = premiere_panel::parse_answer(reply);
        sample.answered = parsed && parsed->status == 200;
        sample.cut = !parsed && Clock::now() - began < kPanelGivesUp;
    } catch (const std::exception&) {
        sample.cut = true;  // not even connected
    }
    sample.milliseconds = milliseconds_since(began);
    return sample;
}

struct PostedCommand {
    app::Dispatcher* dispatcher;
    const char* name;
    Clock::time_point posted;
    std::vector<double>* waits;  // the main thread's own, one list for each command
    std::size_t* failures;
};

gboolean run_posted_command(gpointer data) {
    std::unique_ptr<PostedCommand> posted(static_cast<PostedCommand*>(data));
    bool succeeded = false;
    base::Responder responder([&](base::Result<base::Json> answer) { succeeded = answer.has_value(); });
    posted->dispatcher->dispatch_command(posted->name, base::Json::object(), responder);
    posted->waits->push_back(milliseconds_since(posted->posted));
    if (!succeeded) ++*posted->failures;
    return G_SOURCE_REMOVE;
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

std::string user_side(const std::filesystem::path& root, std::vector<std::unique_ptr<Channel>>& port_lines,
                      std::vector<std::unique_ptr<Channel>>& floodings, std::chrono::seconds run, bool same_user) {
    testing_support::FakeAppHandle application(root);
    auto states = std::make_shared<app::RegisteredStates>();
    auto installed = premiere_local::install(application, 0);
    if (!installed || !installed->server) return "FAIL: the bridge did not start";
    states->local_bridge = std::move(*installed);
    const std::uint16_t port = states->local_bridge.server->port();
    app::Dispatcher dispatcher(app::application_commands(), application, {}, states);
    const auto call = [&](const char* name, const base::Json& arguments) {
        base::Result<base::Json> answer = base::error("no answer");
        base::Responder responder([&](base::Result<base::Json> given) { answer = std::move(given); });
        dispatcher.dispatch_command(name, arguments, responder);
        return answer;
    };

    // Paired as the user pairs it: the panel asks, the page allows the code.
    premiere_panel::HttpPanel panel(port);
    const auto pairing = panel.pair();
    if (pairing.status != 200) return "FAIL: pairing was answered " + pairing.body;
    if (!call("premiere_pairing_decide", {{"code", pairing.json["code"]}, {"allow", true}})) {
        return "FAIL: the page could not allow the code";
    }
    if (!call("premiere_status", base::Json::object())) return "FAIL: premiere_status failed before the flood";
    const std::vector<std::string> poll = {panel.request_bytes("GET", "/files"),
                                           panel.request_bytes("PUT", "/files/panel.json",
                                                               base::Json{{"protocol", 1}, {"updatedAt", 1}}),
                                           panel.request_bytes("GET", "/files/desktop.json")};
    for (const std::string& request : poll) {
        if (!panel_request(port, request).answered) return "FAIL: the panel is not answered before the flood";
    }

    for (auto& line : port_lines) line->send(std::to_string(port));
    for (auto& flooding : floodings) {
        if (!flooding->receive(std::chrono::seconds(60))) return "FAIL: a flooding process never started";
    }

    GMainContext* context = g_main_context_default();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    const auto until = Clock::now() + run;
    std::vector<PanelSample> panel_samples;
    std::thread panel_thread([&] {
        for (auto next = Clock::now(); next < until; next += kPanelEvery) {
            std::this_thread::sleep_until(next);
            for (const std::string& request : poll) panel_samples.push_back(panel_request(port, request));
        }
    });
    std::vector<double> pairing_status_waits;
    std::vector<double> status_waits;
    std::size_t command_failures = 0;
    std::thread page_thread([&] {
        int count = 0;
        for (auto next = Clock::now(); next < until; next += kCommandEvery) {
            std::this_thread::sleep_until(next);
            const bool status = ++count % kStatusEvery == 0;
            g_main_context_invoke(context, run_posted_command,
                                  new PostedCommand{&dispatcher, status ? "premiere_status" : "premiere_pairing_status",
                                                    Clock::now(), status ? &status_waits : &pairing_status_waits,
                                                    &command_failures});
        }
        g_main_context_invoke(context, quit_loop, loop);
    });
    g_main_loop_run(loop);
    page_thread.join();
    panel_thread.join();
    g_main_loop_unref(loop);
    // The count as the diagnostics file the user hands on has it.
    const auto diagnostics = call("premiere_diagnostics", base::Json::object());
    if (!diagnostics) return "FAIL: premiere_diagnostics failed: " + diagnostics.error();
    std::ifstream diagnostics_file(diagnostics->get<std::string>());
    const base::Json report = base::Json::parse(diagnostics_file, nullptr, false);

    std::size_t answered = 0;
    std::size_t in_time = 0;
    std::size_t cut = 0;
    std::vector<double> panel_times;
    for (const PanelSample& sample : panel_samples) {
        panel_times.push_back(sample.milliseconds);
        if (sample.cut) ++cut;
        if (!sample.answered) continue;
        ++answered;
        if (sample.milliseconds <= static_cast<double>(kPanelPatience.count())) ++in_time;
    }
    const auto slow = [](const std::vector<double>& waits) {
        return static_cast<std::size_t>(
            std::count_if(waits.begin(), waits.end(), [](double wait) { return wait > kCommandPatienceMilliseconds; }));
    };
    const std::size_t slow_commands = slow(pairing_status_waits) + slow(status_waits);
    const double share = panel_samples.empty() ? 0 : static_cast<double>(in_time) / static_cast<double>(panel_samples.size());
    std::string text;
    text += "bridge: " + std::to_string(states->local_bridge.server->other_users_closed()) +
            " connections of other users closed unread; diagnostics.json says " +
            report.value("otherUserConnectionsClosed", base::Json()).dump() + "\n";
    text += "panel requests: " + std::to_string(panel_samples.size()) + ", answered " + std::to_string(answered) +
            ", answered within 1 s " + std::to_string(in_time) + " (" + figure("%.1f", share * 100) + " %), cut without an answer " +
            std::to_string(cut) + "\n";
    text += "panel request time: median " + figure("%.1f", percentile(panel_times, 0.5)) + " ms, 99th percentile " +
            figure("%.1f", percentile(panel_times, 0.99)) + " ms, longest " + figure("%.1f", percentile(panel_times, 1)) +
            " ms\n";
    text += "page commands: " + std::to_string(pairing_status_waits.size() + status_waits.size()) +
            ", failed " + std::to_string(command_failures) + ", over 250 ms " + std::to_string(slow_commands) + "\n";
    for (const auto& [name, waits] : {std::pair{"premiere_pairing_status", &pairing_status_waits},
                                      std::pair{"premiere_status", &status_waits}}) {
        text += std::string(name) + " (" + std::to_string(waits->size()) + "), posted to answered: median " +
                figure("%.2f", percentile(*waits, 0.5)) + " ms, 99th percentile " + figure("%.2f", percentile(*waits, 0.99)) +
                " ms, longest " + figure("%.2f", percentile(*waits, 1)) + " ms, over 250 ms " +
                std::to_string(slow(*waits)) + "\n";
    }
    if (same_user) {
        text += std::string("target (none of the panel's requests cut without an answer): ") + (cut == 0 ? "met" : "NOT met") +
                "\n";
    } else {
        const bool met = share >= kAnsweredShareWanted && answered == in_time && slow_commands == 0 && command_failures == 0;
        text += std::string("targets (>= 99 % of the panel's requests answered, each within 1 s; page commands within 0.25 s): ") +
                (met ? "met" : "NOT met") + "\n";
    }
    return text;
}

// One flood beside the bridge: who floods, from how many processes, with how many connections in flight each.
struct Flood {
    const char* flooder;  // kPeerUser or kOwnerUser
    std::size_t processes;
    std::size_t in_flight;
};

bool run_flood(const Flood& run_given, std::chrono::seconds run, const testing_support::TestUser& owner,
               const testing_support::TestUser& flooder) {
    testing_support::SharedTempFolder shared;
    const std::filesystem::path owner_root = shared.folder_for(owner, "owner");
    std::vector<std::unique_ptr<Channel>> port_lines;
    std::vector<std::unique_ptr<Channel>> floodings;
    for (std::size_t i = 0; i < run_given.processes; ++i) {
        port_lines.push_back(std::make_unique<Channel>());
        floodings.push_back(std::make_unique<Channel>());
    }
    const bool same_user = flooder.uid == owner.uid;
    std::printf("\nlocal bridge flood: %lld s, %zu processes as %s (%s), %zu connections in flight each, the bridge as %s\n",
                static_cast<long long>(run.count()), run_given.processes, flooder.name.c_str(),
                same_user ? "the bridge's own user" : "another user", run_given.in_flight, owner.name.c_str());
    std::fflush(stdout);

    RoleAs user(owner, [&] { return user_side(owner_root, port_lines, floodings, run, same_user); });
    std::vector<std::unique_ptr<RoleAs>> floods;
    for (std::size_t i = 0; i < run_given.processes; ++i) {
        floods.push_back(std::make_unique<RoleAs>(
            flooder, [&, i] { return flood(*port_lines[i], *floodings[i], run, run_given.in_flight); }));
    }
    const std::string user_figures = user.finish();
    FloodCounts total;
    bool flood_failed = false;
    for (auto& process : floods) {
        const std::string answer = process->finish();
        FloodCounts counts;
        if (std::sscanf(answer.c_str(), "%zu %zu %zu %zu %zu %zu %zu", &counts.connections, &counts.answered,
                        &counts.reset_or_cut, &counts.connect_failures, &counts.given_up, &counts.streamers_answered,
                        &counts.streamed_whole) != 7) {
            std::printf("a flooding process: %s\n", answer.c_str());
            flood_failed = true;
            continue;
        }
        total.connections += counts.connections;
        total.answered += counts.answered;
        total.reset_or_cut += counts.reset_or_cut;
        total.connect_failures += counts.connect_failures;
        total.given_up += counts.given_up;
        total.streamers_answered += counts.streamers_answered;
        total.streamed_whole += counts.streamed_whole;
    }
    const double seconds = static_cast<double>(run.count());
    std::printf("flood: %zu connections (%.0f a second), %zu answered whole (%.0f a second), %zu reset or cut, "
                "%zu failed to connect, %zu given up after 5 s; streamers answered whole %zu, of which %zu sent "
                "their whole body after the answer\n",
                total.connections, static_cast<double>(total.connections) / seconds, total.answered,
                static_cast<double>(total.answered) / seconds, total.reset_or_cut, total.connect_failures, total.given_up,
                total.streamers_answered, total.streamed_whole);
    std::printf("%s", user_figures.c_str());
    std::fflush(stdout);
    return !flood_failed && user_figures.rfind("FAIL", 0) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds run(argc > 1 ? std::stoi(argv[1]) : 20);
    std::vector<Flood> floods = {{testing_support::kPeerUser, 8, 64},
                                 {testing_support::kPeerUser, 12, 64},
                                 {testing_support::kOwnerUser, 12, 64}};
    if (argc > 4) {
        const std::string who = argv[2];
        if (who != "other" && who != "same") {
            std::fprintf(stderr, "usage: %s [seconds] [other|same processes connections-in-flight]\n", argv[0]);
            return 2;
        }
        floods = {{who == "other" ? testing_support::kPeerUser : testing_support::kOwnerUser, std::stoul(argv[3]),
                   std::stoul(argv[4])}};
    }
    auto owner = testing_support::test_user(testing_support::kOwnerUser);
    auto peer = testing_support::test_user(testing_support::kPeerUser);
    if (!owner || !peer) {
        std::fprintf(stderr, "%s\n", (!owner ? owner.error() : peer.error()).c_str());
        return 1;
    }
    bool all_ran = true;
    for (const Flood& flood : floods) {
        const bool same = std::string(flood.flooder) == testing_support::kOwnerUser;
        all_ran = run_flood(flood, run, *owner, same ? *owner : *peer) && all_ran;
    }
    return all_ran ? 0 : 1;
}
