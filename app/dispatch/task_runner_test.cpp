#include "app/dispatch/task_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/job_stop.hpp"
#include "tests/support/gate.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

using testing_support::Gate;

// The jobs here stand for renders whose converter runs until it is stopped: `stop` must end
// them through their children and return only once no worker is left running.
TEST(TaskRunner, StopEndsTheJobsThroughTheirChildrenAndWaitsForEveryWorker) {
    Gate converters;
    std::atomic<int> ended{0};
    std::atomic<int> released_by_stop{0};
    TaskRunner runner([&] { converters.open_now(); });
    for (int i = 0; i < 3; ++i) {
        runner.start([&] {
            if (converters.pass()) ++released_by_stop;
            std::this_thread::sleep_for(50ms);  // the job's own ending after its child has gone
            ++ended;
        });
    }
    ASSERT_TRUE(converters.wait_for_waiting(3));

    runner.stop();
    EXPECT_EQ(released_by_stop, 3);
    EXPECT_EQ(ended, 3) << "stop returned while a worker was still running";

    bool ran = false;
    EXPECT_THROW(runner.start([&] { ran = true; }), std::runtime_error);
    runner.stop();  // a second stop (the destructor's) finds nothing to do
    EXPECT_FALSE(ran);
}

// A page whose process ended leaves its jobs behind: they are ended through their children,
// the runner says so until the last worker has gone, and the reloaded page's jobs still run.
TEST(TaskRunner, EndingThePagesJobsStopsTheirChildrenAndLaterJobsStillRun) {
    Gate converters;
    std::atomic<int> ended{0};
    bool stopped_for_good = false;
    TaskRunner runner([&] { stopped_for_good = true; }, [&] { converters.open_now(); });
    EXPECT_FALSE(runner.end_running_jobs()) << "nothing runs, yet the runner waits";
    for (int i = 0; i < 2; ++i) {
        runner.start([&] {
            converters.pass();
            std::this_thread::sleep_for(50ms);  // the job's own ending after its child has gone
            ++ended;
        });
    }
    ASSERT_TRUE(converters.wait_for_waiting(2));

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (runner.end_running_jobs()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the jobs never ended";
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(ended, 2) << "the runner answered that nothing runs while a job still did";
    EXPECT_FALSE(stopped_for_good);

    std::atomic<bool> ran{false};
    runner.start([&] { ran = true; });
    runner.stop();
    EXPECT_TRUE(ran) << "a job of the reloaded page did not run";
}

// Work that runs in the process (hashing a model file) has no child to stop: the runner asks
// each running job to stop, at exit and when its page has gone, and the work ends by itself.
TEST(TaskRunner, RunningJobsAreAskedToStopAtExitAndWhenTheirPageHasGone) {
    enum class Ending { Exit, PageGone };
    for (const Ending ending : {Ending::Exit, Ending::PageGone}) {
        SCOPED_TRACE(ending == Ending::Exit ? "at exit" : "when the page has gone");
        std::atomic<int> started{0};
        std::atomic<int> stopped{0};
        TaskRunner runner([] {}, [] {});
        for (int i = 0; i < 2; ++i) {
            runner.start([&] {
                ++started;
                const auto guard = std::chrono::steady_clock::now() + 20s;
                while (!base::stop_requested() && std::chrono::steady_clock::now() < guard) std::this_thread::sleep_for(1ms);
                if (base::stop_requested()) ++stopped;
            });
        }
        while (started < 2) std::this_thread::sleep_for(1ms);
        if (ending == Ending::Exit) {
            runner.stop();
        } else {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (runner.end_running_jobs() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(stopped, 2) << "a job was not asked to stop";

        // A job started afterwards (the reloaded page's) is not asked to stop.
        if (ending == Ending::PageGone) {
            std::atomic<bool> asked{true};
            std::atomic<bool> ran{false};
            runner.start([&] {
                asked = base::stop_requested();
                ran = true;
            });
            while (!ran) std::this_thread::sleep_for(1ms);
            runner.stop();
            EXPECT_FALSE(asked);
        }
    }
}

// A runner that goes away without a stop (a dispatcher of a test, or start-up failing
// before the exit step) still never leaves a worker behind, and stops nothing itself.
TEST(TaskRunner, DestroyingTheRunnerWaitsForItsJobsWithoutStoppingChildren) {
    Gate job;
    std::atomic<bool> finished{false};
    bool children_stopped = false;
    std::thread opener;
    {
        TaskRunner runner([&] { children_stopped = true; });
        runner.start([&] {
            job.pass();
            finished = true;
        });
        ASSERT_TRUE(job.wait_for_waiting(1));
        opener = std::thread([&] {
            std::this_thread::sleep_for(100ms);
            job.open_now();
        });
    }
    EXPECT_TRUE(finished) << "the runner was destroyed while its job was still running";
    EXPECT_FALSE(children_stopped);
    opener.join();
}

}  // namespace
}  // namespace app
