#pragma once
// One FIFO of work for the main thread. Worker threads post events and task answers here,
// so a job's progress events reach the page before its answer; the queue is drained on the
// GLib main context, where GTK and WebKit may be used.

#include <deque>
#include <functional>
#include <mutex>

namespace shell {

class MainQueue {
public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    ~MainQueue();

    /** Safe from any thread; `work` runs later on the main thread, in posting order. */
    void post(std::function<void()> work);

    /** Runs everything queued so far (the idle source calls this). */
    void drain();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    unsigned source_ = 0;
};

}  // namespace shell
