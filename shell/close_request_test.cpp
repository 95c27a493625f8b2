#include "shell/close_request.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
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

// SIGTERM asks the page like a close; a second signal ends the process by that signal at
// once, whether the main loop still runs (the page is being waited for) or has returned
// (the workers are being joined), where no loop would ever dispatch it.
TEST(CloseRequest, ASecondTerminationSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int first;
        int second;
        bool loop_runs_after_the_first;
    };
    const Case cases[] = {
        {"while the page is waited for", SIGTERM, SIGTERM, true},
        {"after the main loop returned", SIGTERM, SIGINT, false},
        {"an interrupt, then a termination", SIGINT, SIGTERM, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EXIT(
            {
                Ending ending;
                ending.request.watch_signals();
                std::raise(each.first);
                if (each.loop_runs_after_the_first) {
                    const gint64 guard = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
                    while (ending.seen.empty() && g_get_monotonic_time() < guard) g_main_context_iteration(nullptr, TRUE);
                    ending.run_pending();
                    if (ending.seen != std::vector<std::string>{"asked"}) std::_Exit(3);
                }
                std::raise(each.second);
                std::_Exit(4);  // the process outlived the second signal
            },
            ::testing::KilledBySignal(each.second), "");
    }
}

}  // namespace
}  // namespace shell
