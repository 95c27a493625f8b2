#include "app/dispatch/task_runner.hpp"

#include <stdexcept>

#include "base/process/running_children.hpp"

namespace app {

TaskRunner::TaskRunner() : TaskRunner([] { base::RunningChildren::of_this_process().stop_all(); }) {}

TaskRunner::TaskRunner(StopChildren stop_children) : stop_children_(std::move(stop_children)) {}

TaskRunner::~TaskRunner() {
    close();
    join_all();
}

void TaskRunner::start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) throw std::runtime_error("the application is closing");
    join_finished();
    auto worker = workers_.emplace(workers_.end());
    try {
        worker->thread = std::thread([this, worker, work = std::move(work)]() mutable {
            work();
            // What the job held (its arguments, its responder) goes before the worker counts
            // as finished.
            work = nullptr;
            std::lock_guard finished(mutex_);
            worker->finished = true;
        });
    } catch (...) {
        workers_.erase(worker);
        throw;
    }
}

// Finished workers have nothing left to run: joining them does not wait.
void TaskRunner::join_finished() {
    for (auto worker = workers_.begin(); worker != workers_.end();) {
        if (!worker->finished) {
            ++worker;
            continue;
        }
        worker->thread.join();
        worker = workers_.erase(worker);
    }
}

bool TaskRunner::close() {
    std::lock_guard lock(mutex_);
    const bool was_open = !closed_;
    closed_ = true;
    return was_open;
}

void TaskRunner::join_all() {
    std::list<Worker> running;
    {
        // No worker is added once closed; the list nodes (which the workers mark) move intact.
        std::lock_guard lock(mutex_);
        running.splice(running.end(), workers_);
    }
    for (Worker& worker : running) worker.thread.join();
}

void TaskRunner::stop() {
    if (close() && stop_children_) stop_children_();
    join_all();
}

}  // namespace app
