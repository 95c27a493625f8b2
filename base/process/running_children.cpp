#include "base/process/running_children.hpp"

#include <signal.h>

namespace base {

RunningChildren& RunningChildren::of_this_process() {
    // Never destroyed: a child may still be reaped while the process runs its exit handlers.
    static auto* children = new RunningChildren();
    return *children;
}

pid_t RunningChildren::start(const std::function<pid_t()>& spawn) {
    std::lock_guard lock(mutex_);
    if (stopped_) return -1;
    const pid_t child = spawn();
    if (child > 0) children_.insert(child);
    return child;
}

pid_t RunningChildren::reap(pid_t child, const std::function<pid_t()>& wait) {
    std::lock_guard lock(mutex_);
    const pid_t reaped = wait();
    if (reaped != 0) children_.erase(child);  // reaped, or gone in a way that cannot be waited for
    return reaped;
}

void RunningChildren::forget(pid_t child) {
    std::lock_guard lock(mutex_);
    children_.erase(child);
}

void RunningChildren::stop_all() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stop_running();
}

void RunningChildren::stop_running() {
    std::lock_guard lock(mutex_);
    ++stops_;
    for (pid_t child : children_) ::kill(-child, SIGKILL);
}

bool RunningChildren::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::uint64_t RunningChildren::stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

}  // namespace base
