/*
 * Maps each started child to the stop of its job, with one mutex around starting, reaping and
 * killing. The callers' callbacks run while that mutex is held, so they must not call back into
 * the same object: the mutex is not recursive.
 */
#include "base/process/running_children.hpp"

#include <signal.h>

namespace base {

RunningChildren& RunningChildren::of_this_process() {
    // Never destroyed: a child may still be reaped while the process runs its exit handlers.
    static auto* children = new RunningChildren();
    return *children;
}

pid_t RunningChildren::start(const std::function<pid_t()>& spawn) {
    const std::shared_ptr<JobStop>& job = current_job_stop();
    std::lock_guard lock(mutex_);
    // A stop that took the lock earlier is seen here; one that comes later finds the child already
    // in the map.
    if (stopped_ || (job != nullptr && job->requested())) return -1;
    const pid_t child = spawn();
    if (child > 0) children_.emplace(child, job);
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
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // The negative id addresses the whole group. Entries stay until `reap` or `forget` removes
    // them.
    for (const auto& [child, job] : children_) ::kill(-child, SIGKILL);
}

void RunningChildren::stop_children_of_stopped_jobs() {
    std::lock_guard lock(mutex_);
    for (const auto& [child, job] : children_) {
        if (job != nullptr && job->requested()) ::kill(-child, SIGKILL);
    }
}

bool RunningChildren::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool RunningChildren::stopped_on_purpose() const { return stopped() || stop_requested(); }

}  // namespace base
