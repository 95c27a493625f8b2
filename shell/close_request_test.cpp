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
struct Closing {
    bool page_listens = true;
    std::vector<std::string> seen;
    CloseRequest request;

    explicit Closing(std::chrono::milliseconds bound = 60s)
        : request([this](shell::Ending ending) { seen.push_back(std::string("asked by ") + ending_name(ending)); return page_listens; },
                  [this]() { seen.push_back("closed"); }, bound) {}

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
    Closing ending;
    ending.request.ask(Ending::Window);
    ending.request.ask(Ending::Window);  // a second close while the page saves
    ending.run_pending();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked by window"}) << "ended before the page answered";
    ending.request.page_done();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked by window"}) << "ended inside the page's call";
    ending.run_pending();
    ending.request.page_done();
    ending.request.ask(Ending::Window);
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by window", "closed"}));
}

// A page that listens to nothing is not waited for; one that never answers holds the
// window only for the bound, and its late answer changes nothing.
TEST(CloseRequest, APageThatCannotAnswerDoesNotHoldTheWindow) {
    Closing deaf;
    deaf.page_listens = false;
    deaf.request.ask(Ending::Page);
    deaf.run_pending();
    EXPECT_EQ(deaf.seen, (std::vector<std::string>{"asked by page", "closed"}));

    Closing silent(10ms);
    silent.request.ask(Ending::Window);
    silent.run_until_closed();
    silent.request.page_done();
    silent.run_pending();
    EXPECT_EQ(silent.seen, (std::vector<std::string>{"asked by window", "closed"}));
}

// SIGTERM asks the page like a close; a second signal while it saves ends at once.
TEST(CloseRequest, TerminationSignalsAskThePageFirst) {
    Closing ending;
    ending.request.watch_signals();
    std::raise(SIGTERM);
    const gint64 guard = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (ending.seen.empty() && g_get_monotonic_time() < guard) g_main_context_iteration(nullptr, TRUE);
    ending.run_pending();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked by signal"});
    std::raise(SIGINT);
    ending.run_until_closed();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by signal", "closed"}));
}

// A page that asks the user about an edit it could not write holds the window past the
// bound: the user's "Close" ends, "Keep open" leaves the next close to ask again.
TEST(CloseRequest, APageAskingTheUserHoldsTheWindowUntilItAnswers) {
    Closing ending(10ms);
    ending.request.ask(Ending::Window);
    ending.request.page_asks_user();
    // The premise: several bounds pass while the user reads the question.
    g_usleep(50 * 1000);
    ending.run_pending();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked by window"});
    ending.request.ask(Ending::Window);
    ending.request.page_asks_user();
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by window", "asked by window"}));
    ending.request.page_done();
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by window", "asked by window", "closed"}));
}

// A page whose process ended (a Ctrl+C or a logout signals it too) is not waited for; its end
// outside a close changes nothing.
TEST(CloseRequest, APageThatIsGoneIsNotWaitedFor) {
    Closing ending;
    ending.request.page_gone();
    ending.run_pending();
    EXPECT_TRUE(ending.seen.empty());
    ending.request.ask(Ending::Signal);
    ending.request.page_gone();
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by signal", "closed"}));
}

}  // namespace
}  // namespace shell
