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
    if (source_ != 0) g_source_remove(source_);
}

void MainQueue::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
    if (source_ == 0 && !closed_) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, this, nullptr);
}

void MainQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        source_ = 0;
        if (closed_) return;
        batch.swap(pending_);
    }
    for (auto& work : batch) work();
}

void MainQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
}

}  // namespace shell
