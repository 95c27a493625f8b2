#include "shell/main_queue.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/responder.hpp"
#include "tests/support/answers.hpp"

namespace shell {
namespace {

using testing_support::value_of;
// A job's events and its answer both travel through the queue, so the page sees every
// progress event before the answer, whatever thread sent them.
TEST(MainQueue, EventsFromAWorkerArriveInOrderBeforeTheTasksAnswer) {
    MainQueue queue;
    std::vector<std::string> delivered;
    base::Responder responder([&](base::Result<base::Json> answer) {
        queue.post([&delivered, value = value_of(answer)]() { delivered.push_back("answer " + value.dump()); });
    });
    std::thread worker([&] {
        for (int percent = 0; percent <= 100; percent += 25) {
            queue.post([&delivered, percent]() { delivered.push_back("event " + std::to_string(percent)); });
        }
        responder.resolve("done");
    });
    worker.join();
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(delivered, (std::vector<std::string>{"event 0", "event 25", "event 50", "event 75", "event 100",
                                                     "answer \"done\""}));
}

// Records on which thread it is released: what answers hold (the page's pending call) may
// only be released on the main thread.
struct ReleasedOn {
    std::optional<std::thread::id>& into;
    ~ReleasedOn() { into = std::this_thread::get_id(); }
};

// After the window closed, jobs that are still ending post their answers and events: none
// of them may run (the page they would reach is gone), and what they hold is released on
// the main thread when the queue goes.
TEST(MainQueue, WorkPostedOnceClosedNeverRunsAndIsReleasedOnTheMainThread) {
    std::vector<std::string> delivered;
    std::optional<std::thread::id> released;
    {
        MainQueue queue;
        queue.post([&delivered]() { delivered.push_back("queued before the window closed"); });
        queue.close();
        std::thread worker([&] {
            std::shared_ptr<ReleasedOn> held(new ReleasedOn{released});
            queue.post([&delivered, held]() { delivered.push_back("answer after the window closed"); });
        });
        worker.join();
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        queue.drain();
        EXPECT_TRUE(delivered.empty());
        EXPECT_FALSE(released) << "released on the worker, not kept by the queue";
    }
    EXPECT_EQ(released, std::this_thread::get_id());
}

}  // namespace
}  // namespace shell
