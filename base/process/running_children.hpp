#pragma once
// The children of this process that have been started and not yet reaped. Each child leads
// a process group of its own, so stopping its group also stops what it started in turn.
// When the application ends it stops them all, so no tool goes on writing after the window
// has closed and no worker waits for a render that has minutes to go.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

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
     * start) and registers it, both under the lock, so a stop never misses a child being
     * born. Once the children were stopped nothing is started and the answer is -1.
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
     * Kills the process group of every child registered now, and starts later ones as
     * before: the work of a page that has gone ends while the application goes on.
     */
    void stop_running();
    /** Whether `stop_all` has run: a job can tell a child stopped at exit from one that failed. */
    bool stopped() const;
    /**
     * How many times children were stopped on purpose (`stop_all`, `stop_running`): a job that
     * notes it before its child starts can tell a child stopped so from one that failed.
     */
    std::uint64_t stops() const;

private:
    mutable std::mutex mutex_;
    std::set<pid_t> children_;
    bool stopped_ = false;
    std::uint64_t stops_ = 0;
};

}  // namespace base
