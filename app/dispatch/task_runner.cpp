#include "app/dispatch/task_runner.hpp"

#include <stdexcept>

#include "base/process/running_children.hpp"

namespace app {

TaskRunner::TaskRunner()
    : TaskRunner([] { base::RunningChildren::of_this_process().stop_all(); },
                 [] { base::RunningChildren::of_this_process().stop_children_of_stopped_jobs(); }) {}

TaskRunner::TaskRunner(StopChildren stop_children, StopChildren end_running_children)
    : stop_children_(std::move(stop_children)), end_running_children_(std::move(end_running_children)) {}

TaskRunner::~TaskRunner() { workers_.stop(); }

void TaskRunner::start(std::function<void()> work) {
    auto stop = std::make_shared<base::JobStop>();
    {
        std::lock_guard lock(mutex_);
        running_.insert(stop);
    }
    // However the work ends (or never starts), its stop leaves the running jobs.
    struct Leaves {
        TaskRunner* runner;
        std::shared_ptr<base::JobStop> stop;
        ~Leaves() {
            std::lock_guard lock(runner->mutex_);
            runner->running_.erase(stop);
        }
    };
    // Made in place, never copied: the end of a copy would take the stop out early. A start
    // that fails or throws drops every pointer to it, and the worker's copy lasts as the work.
    const std::shared_ptr<Leaves> leaves(new Leaves{this, std::move(stop)});
    const bool started = workers_.start([leaves, work = std::move(work)]() {
        base::WorksFor job(leaves->stop);
        work();
    });
    if (!started) throw std::runtime_error("the application is closing");
}

void TaskRunner::ask_running_jobs_to_stop() {
    std::lock_guard lock(mutex_);
    for (const auto& stop : running_) stop->request();
}

void TaskRunner::stop() {
    const bool closing = workers_.close();
    ask_running_jobs_to_stop();
    if (closing && stop_children_) stop_children_();
    workers_.stop();
}

bool TaskRunner::end_running_jobs() {
    if (workers_.running() == 0) return false;
    ask_running_jobs_to_stop();
    if (end_running_children_) end_running_children_();
    return workers_.running() != 0;
}

}  // namespace app
