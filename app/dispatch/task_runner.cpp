#include "app/dispatch/task_runner.hpp"

#include <stdexcept>

#include "base/process/running_children.hpp"

namespace app {

TaskRunner::TaskRunner()
    : TaskRunner([] { base::RunningChildren::of_this_process().stop_all(); },
                 [] { base::RunningChildren::of_this_process().stop_running(); }) {}

TaskRunner::TaskRunner(StopChildren stop_children, StopChildren end_running_children)
    : stop_children_(std::move(stop_children)), end_running_children_(std::move(end_running_children)) {}

TaskRunner::~TaskRunner() { workers_.stop(); }

void TaskRunner::start(std::function<void()> work) {
    if (!workers_.start(std::move(work))) throw std::runtime_error("the application is closing");
}

void TaskRunner::stop() {
    if (workers_.close() && stop_children_) stop_children_();
    workers_.stop();
}

bool TaskRunner::end_running_jobs() {
    if (workers_.running() == 0) return false;
    if (end_running_children_) end_running_children_();
    return workers_.running() != 0;
}

}  // namespace app
