/*
 * Drives a WorkerSet with real threads and checks that finished workers are joined, that ending
 * the set waits for the running ones, and that closing is reported once. A Gate holds workers in
 * place so that the count of running ones is certain. Failures collects exception texts from the
 * worker threads, and the use count of a shared pointer shows whether a worker's closure is still
 * alive.
 */
#include "base/worker_set.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gate.hpp"

namespace base {
namespace {

using namespace std::chrono_literals;

using testing_support::Gate;

// The texts of the exceptions the set reported, from whichever worker threw them.
struct Failures {
    std::mutex mutex;
    std::vector<std::string> texts;

    // The returned function keeps a pointer to this object, so the Failures must outlive the set
    // that holds it.
    WorkerSet::Failed sink() {
        return [this](std::exception_ptr failure) {
            std::string text;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& exception) {
                text = exception.what();
            }
            // Several workers may fail at once, each calling this on its own thread.
            std::lock_guard lock(mutex);
            texts.push_back(text);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return texts;
    }
};

// Finished workers are joined as the set is asked about them; answers whether none is left.
bool all_reaped(WorkerSet& workers) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // running() itself joins what has finished, so zero means joined and not merely done. The
    // deadline turns a worker that is never reaped into a test failure instead of a hang.
    while (workers.running() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

enum class Work { Returns, Throws };
enum class Ending { Stop, Destroy };

// Each case runs one finished worker (which must be reaped, thrown or not), then three
// running ones that the ending must wait for, before anything they were given goes.
TEST(WorkerSet, FinishedWorkersAreReapedAndTheRestJoinedWhenTheSetEnds) {
    struct Case {
        const char* name;
        Work work;
        Ending ending;
    };
    const Case cases[] = {
        {"work that returns, the set stopped", Work::Returns, Ending::Stop},
        {"work that returns, the set destroyed", Work::Returns, Ending::Destroy},
        {"work that throws, the set stopped", Work::Throws, Ending::Stop},
        {"work that throws, the set destroyed", Work::Throws, Ending::Destroy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool throws = c.work == Work::Throws;
        Gate gate;
        Failures failures;
        std::atomic<int> ended{0};
        auto held = std::make_shared<int>(0);  // what each worker is given
        // Optional so that the set can be destroyed in mid-test. Declared after the gate, the
        // failures and the counter, it is also destroyed before them if an assertion returns
        // early.
        auto workers = std::make_optional<WorkerSet>(failures.sink());

        ASSERT_TRUE(workers->start([throws, held] {
            if (throws) throw std::runtime_error("the first worker failed");
        }));
        // Waiting here also fixes the order of reports: a worker reports its exception before it
        // is marked finished, so the first text is stored before the next workers start.
        ASSERT_TRUE(all_reaped(*workers)) << "a finished worker was never joined";

        for (int i = 0; i < 3; ++i) {
            // held is copied into each closure and so raises the use count; the gate and the
            // counter are shared by reference.
            ASSERT_TRUE(workers->start([&, throws, held] {
                gate.pass();
                // The delay makes it likely that an ending which did not wait would be caught with
                // ended below 3.
                std::this_thread::sleep_for(20ms);  // the work's own ending after the gate
                // Counted before the throw, so the total is 3 in the throwing cases too.
                ++ended;
                if (throws) throw std::runtime_error("a running worker failed");
            }));
        }
        // With all three held at the gate, none can finish before the count below is taken.
        ASSERT_TRUE(gate.wait_for_waiting(3));
        EXPECT_EQ(workers->running(), 3U);

        // The gate must open before the set ends: stop() joins the workers and would otherwise
        // wait for threads still held there.
        gate.open_now();
        if (c.ending == Ending::Stop) {
            workers->stop();
            bool ran = false;
            EXPECT_FALSE(workers->start([&ran] { ran = true; })) << "a stopped set took more work";
            EXPECT_FALSE(ran);
            EXPECT_EQ(workers->running(), 0U);
        }
        // In the Stop cases this ends a set already stopped; its list is empty, so the destructor
        // has nothing to join.
        workers.reset();

        EXPECT_EQ(ended, 3) << "the set ended while a worker was still running";
        // One owner is left, the local variable: the first closure and the three later ones have
        // released their copies.
        EXPECT_EQ(held.use_count(), 1) << "a worker still holds what it was given";
        const auto reported = failures.taken();
        if (throws) {
            // The last three texts are identical, so the order in which those workers fail does
            // not matter.
            EXPECT_EQ(reported, (std::vector<std::string>{"the first worker failed", "a running worker failed",
                                                          "a running worker failed", "a running worker failed"}));
        } else {
            EXPECT_TRUE(reported.empty());
        }
    }
}

// close() answers true once, and stop() is still allowed on a set closed earlier.
TEST(WorkerSet, OnlyTheCallThatClosesTheSetIsToldSo) {
    WorkerSet workers;
    EXPECT_TRUE(workers.close());
    EXPECT_FALSE(workers.close());
    workers.stop();
    EXPECT_FALSE(workers.start([] {}));
}

}  // namespace
}  // namespace base
