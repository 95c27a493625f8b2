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

// What a close ends for, as the traces below name it.
std::string purpose(const Ending& ending) {
    switch (ending.cause) {
        case EndingCause::Window: return "window";
        case EndingCause::PageExit: return "exit " + std::to_string(ending.exit_code);
        case EndingCause::PageRestart: return "restart";
        case EndingCause::Signal: break;
    }
    return "signal";
}

// What the page was asked, when the close was called off and when the application ended
// (and for what), in order.
struct Closing {
    bool page_listens = true;
    std::vector<std::string> seen;
    CloseRequest request;

    explicit Closing(std::chrono::milliseconds bound = 60s)
        : request(CloseSteps{[this](EndingCause cause) {
                                 seen.push_back(std::string("asked by ") + ending_name(cause));
                                 return page_listens;
                             },
                             [this]() { seen.push_back("called off"); },
                             [this]() { seen.push_back("closed for " + purpose(request.ending())); }},
                  bound) {}

    void run_pending() {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
    // Waits for the end as the main loop does; the guard only keeps a broken build from hanging.
    void run_until_closed() {
        const gint64 guard = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!closed() && g_get_monotonic_time() < guard) g_main_context_iteration(nullptr, TRUE);
    }
    bool closed() const { return !seen.empty() && seen.back().rfind("closed", 0) == 0; }
};

TEST(CloseRequest, EndsOnceThePageHasStoredWhatItHeld) {
    Closing ending;
    ending.request.ask(Ending{EndingCause::Window});
    ending.request.ask(Ending{EndingCause::Window});  // a second close while the page saves
    ending.run_pending();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked by window"}) << "ended before the page answered";
    ending.request.page_done();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked by window"}) << "ended inside the page's call";
    ending.run_pending();
    ending.request.page_done();
    ending.request.ask(Ending{EndingCause::Window});
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by window", "closed for window"}));
}

// A page that listens to nothing is not waited for; one that never answers holds the
// window only for the bound, and its late answer changes nothing.
TEST(CloseRequest, APageThatCannotAnswerDoesNotHoldTheWindow) {
    Closing deaf;
    deaf.page_listens = false;
    deaf.request.ask(Ending{EndingCause::PageExit});
    deaf.run_pending();
    EXPECT_EQ(deaf.seen, (std::vector<std::string>{"asked by page", "closed for exit 0"}));

    Closing silent(10ms);
    silent.request.ask(Ending{EndingCause::Window});
    silent.run_until_closed();
    silent.request.page_done();
    silent.run_pending();
    EXPECT_EQ(silent.seen, (std::vector<std::string>{"asked by window", "closed for window"}));
}

// A page that asks the user about an edit it could not write holds the window past the
// bound; a later close while the question shows asks the page again, and the user's
// "Close" ends.
TEST(CloseRequest, APageAskingTheUserHoldsTheWindowUntilItAnswers) {
    Closing ending(10ms);
    ending.request.ask(Ending{EndingCause::Window});
    ending.request.page_asks_user();
    // The premise: several bounds pass while the user reads the question.
    g_usleep(50 * 1000);
    ending.run_pending();
    EXPECT_EQ(ending.seen, std::vector<std::string>{"asked by window"});
    ending.request.ask(Ending{EndingCause::Window});
    ending.request.page_asks_user();
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by window", "asked by window"}));
    ending.request.page_done();
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by window", "asked by window", "closed for window"}));
}

// A page whose process ended (a Ctrl+C or a logout signals it too) is not waited for; its end
// outside a close changes nothing.
TEST(CloseRequest, APageThatIsGoneIsNotWaitedFor) {
    Closing ending;
    ending.request.page_gone();
    ending.run_pending();
    EXPECT_TRUE(ending.seen.empty());
    ending.request.ask(Ending{EndingCause::Signal});
    ending.request.page_gone();
    ending.run_pending();
    EXPECT_EQ(ending.seen, (std::vector<std::string>{"asked by signal", "closed for signal"}));
}

// What a close ends for, whatever came between: "Keep open" ends the close with all it was
// for, and a signal (which asks nobody) takes over from an ending someone could be asked
// about. Here the first signal's ask stands for the signal itself (the next test sends real ones).
TEST(CloseRequest, EachCloseEndsForWhatAskedLastAndNothingCalledOffComesBack) {
    enum class Step { Window, Exit3, Restart, Signal, PageDone, PageAsksUser, CalledOff, PageGone, BoundPasses };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"Keep open, then the page's process ends: nothing ends, and a later close asks again",
         {Step::Window, Step::PageAsksUser, Step::CalledOff, Step::PageGone, Step::Window, Step::PageDone},
         {"asked by window", "called off", "asked by window", "closed for window"}},
        {"a restart the user called off does not come back at the next signal",
         {Step::Restart, Step::PageAsksUser, Step::CalledOff, Step::Signal, Step::PageDone},
         {"asked by page", "called off", "asked by signal", "closed for signal"}},
        {"an exit code called off is not the status of the next window close",
         {Step::Exit3, Step::PageAsksUser, Step::CalledOff, Step::Window, Step::PageDone},
         {"asked by page", "called off", "asked by window", "closed for window"}},
        {"a signal while a restart waits for the page ends without the restart",
         {Step::Restart, Step::Signal, Step::PageDone},
         {"asked by page", "asked by signal", "closed for signal"}},
        {"a signal while the user decides on a restart asks the page again and ends",
         {Step::Restart, Step::PageAsksUser, Step::Signal, Step::PageDone},
         {"asked by page", "asked by signal", "closed for signal"}},
        {"a signal's close is neither held for the user nor called off: its bound ends it",
         {Step::Signal, Step::PageAsksUser, Step::CalledOff, Step::BoundPasses},
         {"asked by signal", "closed for signal"}},
        {"the window closed while the page stores a restart ends with no restart",
         {Step::Restart, Step::Window, Step::PageDone},
         {"asked by page", "closed for window"}},
        {"a close the user decides on ends with the user's latest ending",
         {Step::Window, Step::PageAsksUser, Step::Exit3, Step::PageAsksUser, Step::PageDone},
         {"asked by window", "asked by page", "closed for exit 3"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Closing ending(each.steps.back() == Step::BoundPasses ? 10ms : 60s);
        for (Step step : each.steps) {
            switch (step) {
                case Step::Window: ending.request.ask(Ending{EndingCause::Window}); break;
                case Step::Exit3: ending.request.ask(Ending{EndingCause::PageExit, 3}); break;
                case Step::Restart: ending.request.ask(Ending{EndingCause::PageRestart}); break;
                case Step::Signal: ending.request.ask(Ending{EndingCause::Signal}); break;
                case Step::PageDone: ending.request.page_done(); break;
                case Step::PageAsksUser: ending.request.page_asks_user(); break;
                case Step::CalledOff: ending.request.called_off(); break;
                case Step::PageGone: ending.request.page_gone(); break;
                case Step::BoundPasses: ending.run_until_closed(); break;
            }
            ending.run_pending();
        }
        EXPECT_EQ(ending.seen, each.seen);
        EXPECT_EQ(ending.request.phase(), ClosePhase::Ending);
    }
}

// A termination signal (SIGTERM, SIGINT, SIGHUP when the terminal closes, SIGQUIT) asks the
// page like a close. A second signal while the page is waited for ends the close at once,
// and the process by the deadline should the last writes not finish; after they are done
// (the workers being joined, where no loop would ever dispatch a signal), or at a third
// signal, the process ends by that signal at once.
TEST(CloseRequest, ALaterTerminationSignalEndsTheProcessPromptly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Then { PageWaitedFor, LastWritesDone, ThirdSignal };
    struct Case {
        const char* name;
        int first;
        int second;
        Then then;
        int ends_by;
    };
    const Case cases[] = {
        {"a second while the page is waited for", SIGTERM, SIGTERM, Then::PageWaitedFor, SIGALRM},
        {"an interrupt, then a termination", SIGINT, SIGTERM, Then::PageWaitedFor, SIGALRM},
        {"a second after the last writes", SIGTERM, SIGINT, Then::LastWritesDone, SIGINT},
        {"a third before the last writes", SIGINT, SIGINT, Then::ThirdSignal, SIGINT},
        {"a hang-up, then a quit while the page is waited for", SIGHUP, SIGQUIT, Then::PageWaitedFor, SIGALRM},
        {"a termination, then a hang-up, as a session stops", SIGTERM, SIGHUP, Then::PageWaitedFor, SIGALRM},
        {"a hang-up after the last writes", SIGHUP, SIGHUP, Then::LastWritesDone, SIGHUP},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EXIT(
            {
                Closing ending;
                ending.request.watch_signals();
                std::raise(each.first);
                const gint64 guard = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
                while (ending.seen.empty() && g_get_monotonic_time() < guard) g_main_context_iteration(nullptr, TRUE);
                ending.run_pending();
                if (ending.seen != std::vector<std::string>{"asked by signal"}) std::_Exit(3);
                if (each.then == Then::LastWritesDone) TerminationSignals::last_writes_done();
                std::raise(each.second);
                if (each.then == Then::ThirdSignal) std::raise(each.second);
                ending.run_until_closed();
                if (!ending.closed()) std::_Exit(5);  // the second signal did not end the close
                // The process stays until the deadline ends it: the premise of the last writes hanging.
                for (;;) g_usleep(G_USEC_PER_SEC);
            },
            ::testing::KilledBySignal(each.ends_by), "");
    }
}

}  // namespace
}  // namespace shell
