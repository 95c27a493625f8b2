#pragma once
// The threads of the task commands. Each job runs on a worker thread of its own, and the
// runner owns those threads: a job holds the application handle and answers through the
// page bridge, so no worker may outlive the runner. Stopping, when the application ends,
// first ends the running jobs' children, so that the workers come to their end promptly
// instead of after a render, then joins every worker.

#include <functional>

#include "base/worker_set.hpp"

namespace app {

class TaskRunner {
public:
    /**
     * Ends what the running jobs wait for; by default it stops every child process of this
     * process for good, which is right only when the process is ending.
     */
    using StopChildren = std::function<void()>;

    TaskRunner();
    explicit TaskRunner(StopChildren stop_children);
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    /** Waits for every worker to end (without stopping anything). */
    ~TaskRunner();

    /**
     * Runs `work` (which must not throw) on a new worker thread. Throws std::system_error
     * when no thread can start, and std::runtime_error once the runner has stopped.
     */
    void start(std::function<void()> work);

    /** At exit: stops the running jobs' children, then waits for every worker to end. */
    void stop();

private:
    StopChildren stop_children_;
    base::WorkerSet workers_;
};

}  // namespace app
