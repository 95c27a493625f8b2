#pragma once
// The owner of a group of worker threads. Each piece of work runs on a thread of its own;
// finished threads are joined as new work arrives, and the rest are joined when the set
// stops or goes away, so that no worker outlives what it was given.

#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace base {

class WorkerSet {
public:
    /** Told, on the worker's thread, of an exception that escaped a piece of work. */
    using Failed = std::function<void(std::exception_ptr failure)>;

    /** Exceptions that escape the work are written to standard error. */
    WorkerSet();
    explicit WorkerSet(Failed failed);
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;
    /** Stops: waits for every worker to end. */
    ~WorkerSet();

    /**
     * Runs `work` on a new thread. Answers false, dropping the work unrun, once the set is
     * closed; throws std::system_error when no thread can start.
     */
    [[nodiscard]] bool start(std::function<void()> work);

    /** Refuses further work; answers whether this call was the one that closed the set. */
    bool close();
    /** Closes the set, then waits for every worker to end. */
    void stop();

    /** The workers still running. */
    std::size_t running();

private:
    struct Worker {
        std::thread thread;
        bool finished = false;
    };
    void join_finished();

    Failed failed_;
    std::mutex mutex_;
    std::list<Worker> workers_;
    bool closed_ = false;
};

}  // namespace base
