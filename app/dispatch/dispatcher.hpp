#pragma once
// The command dispatcher: matches a name exactly against the table, reads the arguments
// and runs the command on the main thread or as a task. Free of GTK, so it is tested
// without a window.

#include <functional>
#include <memory>
#include <string>

#include "app/dispatch/command_table.hpp"
#include "app/dispatch/task_runner.hpp"
#include "base/responder.hpp"

namespace app {

/** Starts a task's job off the calling thread; throws when it cannot. */
using TaskStarter = std::function<void(std::function<void()> work)>;

class Dispatcher {
public:
    /** Tasks run on the dispatcher's own runner unless `start_task` is given (tests). */
    Dispatcher(CommandTable table, base::AppHandle& app, TaskStarter start_task = {},
               std::shared_ptr<RegisteredStates> states = nullptr);
    /** Waits for the running tasks: none outlives the handle it was given. */
    ~Dispatcher() = default;
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    /**
     * Returns whether `name` is a command of the table. When true the responder has been
     * taken (answered, or to be answered from a task); when false nothing was answered.
     */
    bool dispatch_command(const std::string& name, const base::Json& arguments, base::Responder& responder);

    /**
     * At exit: stops every child process of the application (those of the running tasks
     * among them) and waits for every task to end. Tasks dispatched afterwards answer their
     * "stopped unexpectedly" text.
     */
    void stop_tasks();

    /**
     * For the work of a page that has gone (its process ended and the window loads it again):
     * ends the running tasks' children and answers whether a task is still running. Tasks
     * dispatched afterwards run as before.
     */
    bool end_page_work();

private:
    /** Hands `job` to a worker, which answers `responder` (taken over) from there. */
    void start(const CommandEntry& entry, Job job, base::Responder& responder);

    CommandTable table_;
    base::AppHandle& app_;
    TaskRunner runner_;
    TaskStarter start_task_;
    std::shared_ptr<RegisteredStates> states_;
};

/** Replaces the first "{}" of `pattern` with `value`. */
std::string fill_placeholder(const std::string& pattern, const std::string& value);

}  // namespace app
