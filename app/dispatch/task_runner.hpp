#pragma once
// The threads of the task commands. Each job runs on a worker thread of its own, and the
// runner owns those threads: a job holds the application handle and answers through the
// page bridge, so no worker may outlive the runner. Stopping, when the application ends,
// first asks every running job to stop (base/job_stop.hpp) and ends their children, so that
// the workers come to their end promptly instead of after a render or a model check, then
// joins every worker.

#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "base/job_stop.hpp"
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
    /**
     * `end_running_children` ends what the running jobs, once asked to stop, wait for while
     * the process goes on (by default it kills those jobs' children; later ones still start).
     */
    explicit TaskRunner(StopChildren stop_children, StopChildren end_running_children = {});
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    /** Waits for every worker to end (without stopping anything). */
    ~TaskRunner();

    /**
     * Runs `work` (which must not throw) on a new worker thread. Throws std::system_error
     * when no thread can start, and std::runtime_error once the runner has stopped.
     */
    void start(std::function<void()> work);

    /** At exit: asks the running jobs to stop, stops their children, then waits for every worker to end. */
    void stop();

    /**
     * For the work of a page that has gone: asks the running jobs to stop and ends their
     * children without waiting, and answers whether a job is still running. Called again
     * until it answers false, it also ends a child that a job started on its way out. Later
     * jobs start as before.
     */
    bool end_running_jobs();

private:
    void ask_running_jobs_to_stop();

    StopChildren stop_children_;
    StopChildren end_running_children_;
    std::mutex mutex_;
    std::set<std::shared_ptr<base::JobStop>> running_;
    base::WorkerSet workers_;
};

}  // namespace app
