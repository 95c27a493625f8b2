#pragma once
// What the workers of a test wait for: the test's go-ahead (or whatever stands for it).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testing_support {

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;

    /** Waits (at most ten seconds) for the gate to open; answers whether it did. */
    bool pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    }
    void open_now() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    /** Waits (at most ten seconds) until `count` callers wait at the gate. */
    bool wait_for_waiting(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting == count; });
    }
};

}  // namespace testing_support
