#include "shell/close_request.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace shell {
namespace {

using namespace std::chrono_literals;

// What the page was asked and when the application ended, in order.
struct Ending {
    bool page_listens = true;
    std::vector<std::string> seen;
    CloseRequest request;

    explicit Ending(std::chrono::milliseconds bound = 60s)
        : request([this]() { seen.push_back("asked"); return page_listens; }, [this]() { seen.push_back("closed"); },
                  bound) {}

    void run_pending() {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
    // Waits for the end as the main loop does; the guard only keeps a broken build from hanging.
    void run_until_closed() {
        const gint64 guard = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!closed() && g_get_monotonic_time() < guard) g_main_context_iteration(nullptr, TRUE);
    }
    bool closed() const { return !seen.empty() && seen.back() == "closed"; }
};

TEST(CloseRequest, EndsOnceThePageHasStoredWhatItHeld) {
    Ending ending;
    ending.request.ask();
    ending.request.ask();  // a second close while the page saves
    ending.run_pending();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked"}) << "ended before the page answered";
    ending.request.page_done();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked"}) << "ended inside the page's call";
    ending.run_pending();
    ending.request.page_done();
    ending.request.ask();
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked", "closed"}));
}

// A page that listens to nothing is not waited for; one that never answers holds the
// window only for the bound, and its late answer changes nothing.
TEST(CloseRequest, APageThatCannotAnswerDoesNotHoldTheWindow) {
    Ending deaf;
    deaf.page_listens = false;
    deaf.request.ask();
    deaf.run_pending();
    EXPECT_EQ(deaf.seen, (std::vector<std::string>{"asked", "closed"}));

    Ending silent(10ms);
    silent.request.ask();
    silent.run_until_closed();
    silent.request.page_done();
    silent.run_pending();
    EXPECT_EQ(silent.seen, (std::vector<std::string>{"asked", "closed"}));
}

// SIGTERM asks the page like a close; a second signal while it saves ends at once.
TEST(CloseRequest, TerminationSignalsAskThePageFirst) {
    Ending ending;
    ending.request.watch_signals();
    std::raise(SIGTERM);
    const gint64 guard = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (ending.seen.empty() && g_get_monotonic_time() < guard) g_main_context_iteration(nullptr, TRUE);
    ending.run_pending();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked"});
    std::raise(SIGINT);
    ending.run_until_closed();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked", "closed"}));
}

}  // namespace
}  // namespace shell
