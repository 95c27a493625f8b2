/*
 * Collects work under a mutex and runs it in batches from a GLib idle source, which a post
 * attaches when none is pending and which ends after one drain.
 */
#include "shell/main_queue.hpp"

#include <glib.h>

namespace shell {

namespace {
gboolean drain_queue(gpointer queue) {
    static_cast<MainQueue*>(queue)->drain();
    return G_SOURCE_REMOVE;
}
}  // namespace

MainQueue::~MainQueue() {
    std::lock_guard lock(mutex_);
    source_.reset();
}

void MainQueue::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
    if (!source_ && !closed_) source_ = base::glib::AttachedSource::idle(drain_queue, this, G_PRIORITY_DEFAULT);
}

void MainQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        source_.release();  // drain_queue ends it
        if (closed_) return;
        batch.swap(pending_);
    }
    // The lock is released by now, so work may itself call post, which attaches a new source.
    for (auto& work : batch) work();
}

void MainQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    source_.reset();
}

}  // namespace shell
