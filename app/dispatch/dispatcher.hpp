#pragma once
// The command dispatcher: matches a name exactly against the table, reads the arguments
// and runs the command on the main thread or as a task. Free of GTK, so it is tested
// without a window.

#include <functional>
#include <memory>
#include <string>

#include "app/dispatch/command_table.hpp"
#include "base/responder.hpp"

namespace app {

/** Starts a task's job off the calling thread. The default starts a detached thread. */
using TaskStarter = std::function<void(std::function<void()> work)>;
TaskStarter thread_per_task();

class Dispatcher {
public:
    Dispatcher(CommandTable table, base::AppHandle& app, TaskStarter start_task = thread_per_task(),
               std::shared_ptr<RegisteredStates> states = nullptr);

    /**
     * Returns whether `name` is a command of the table. When true the responder has been
     * taken (answered, or to be answered from a task); when false nothing was answered.
     */
    bool dispatch_command(const std::string& name, const base::Json& arguments, base::Responder& responder);

private:
    CommandTable table_;
    base::AppHandle& app_;
    TaskStarter start_task_;
    std::shared_ptr<RegisteredStates> states_;
};

/** Replaces the first "{}" of `pattern` with `value`. */
std::string fill_placeholder(const std::string& pattern, const std::string& value);

}  // namespace app
