#pragma once
// The children of this process that have been started and not yet reaped. Each child leads
// a process group of its own, so stopping its group also stops what it started in turn.
// When the application ends it stops them all, so no tool goes on writing after the window
// has closed and no worker waits for a render that has minutes to go. A child started by a
// job (base/job_stop.hpp) is known by that job, so that the end of one job's work stops its
// own tools only.

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/job_stop.hpp"

namespace base {

class RunningChildren {
public:
    /** Where every `base::Child` of this process is registered. */
    static RunningChildren& of_this_process();

    RunningChildren() = default;
    RunningChildren(const RunningChildren&) = delete;
    RunningChildren& operator=(const RunningChildren&) = delete;

    /**
     * Starts a child with `spawn` (which answers its process id, or -1 when it could not
     * start) and registers it with the job the calling thread works for, both under the
     * lock, so a stop never misses a child being born. Once the children were stopped, or
     * when that job was asked to stop, nothing is started and the answer is -1.
     */
    pid_t start(const std::function<pid_t()>& spawn);
    /**
     * Runs `wait` (a non-blocking waitpid that answers the reaped id, 0 or -1) under the
     * lock and forgets the child unless it answered 0 (still running), so a stop never signals a process id that the
     * system may already have given to another process.
     */
    pid_t reap(pid_t child, const std::function<pid_t()>& wait);
    /** Forgets a child that its owner is about to kill and reap itself. */
    void forget(pid_t child);

    /** Kills (SIGKILL) the process group of every registered child; later starts are refused. */
    void stop_all();
    /**
     * Kills the process group of every child whose job was asked to stop; children of other
     * jobs, and those started outside any job (the updater's), go on, and later children
     * start as before: the work of a page that has gone ends while the application goes on.
     */
    void stop_children_of_stopped_jobs();
    /** Whether `stop_all` has run: a job can tell a child stopped at exit from one that failed. */
    bool stopped() const;
    /**
     * Whether a child of the calling thread's job was stopped on purpose (at exit, or its job
     * was asked to stop) rather than failed.
     */
    bool stopped_on_purpose() const;

private:
    mutable std::mutex mutex_;
    /** Each child with the stop of the job that started it (null outside any job). */
    std::map<pid_t, std::shared_ptr<JobStop>> children_;
    bool stopped_ = false;
};

}  // namespace base
