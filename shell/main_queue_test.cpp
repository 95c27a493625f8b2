#include "shell/main_queue.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <thread>
#include <vector>

#include "base/responder.hpp"

namespace shell {
namespace {

// A job's events and its answer both travel through the queue, so the page sees every
// progress event before the answer, whatever thread sent them.
TEST(MainQueue, EventsFromAWorkerArriveInOrderBeforeTheTasksAnswer) {
    MainQueue queue;
    std::vector<std::string> delivered;
    base::Responder responder([&](base::Answer answer) {
        queue.post([&delivered, value = answer.value]() { delivered.push_back("answer " + value.dump()); });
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

}  // namespace
}  // namespace shell
