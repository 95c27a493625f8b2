#pragma once
// One FIFO of work for the main thread. Worker threads post events and task answers here,
// so a job's progress events reach the page before its answer; the queue is drained on the
// GLib main context, where GTK and WebKit may be used.

#include <deque>
#include <functional>
#include <mutex>

#include "base/glib/owners.hpp"

namespace shell {

class MainQueue {
public:
    MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    ~MainQueue();

    /**
     * Safe from any thread; `work` runs later on the main thread, in posting order. Once the
     * queue is closed it never runs: it is kept until the queue is destroyed (on the main
     * thread), so what it holds is released there.
     */
    void post(std::function<void()> work);

    /** Runs everything queued so far (the idle source calls this). */
    void drain();

    /** Stops delivery for good: when the window is gone, nothing queued may reach it. */
    void close();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    base::glib::AttachedSource source_;
    bool closed_ = false;
};

}  // namespace shell
