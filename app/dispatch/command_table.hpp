#pragma once
// The command table: every command the page can call, by its exact name, with where it
// runs. Main-thread commands run inside the dispatcher; task commands prepare a job from
// their arguments on the main thread and run it on a worker thread of their own.

#include <functional>
#include <map>
#include <string>

#include "app/dispatch/registered_states.hpp"
#include "base/app_handle.hpp"
#include "base/json_fields.hpp"
#include "base/result.hpp"

namespace app {

/** What the dispatcher supplies to a command beside its arguments. */
struct CommandHandles {
    base::AppHandle& app;
    /** What the setup step registered; null where no setup step runs (some tests). */
    RegisteredStates* states = nullptr;
};

using MainCommand = std::function<base::Result<base::Json>(const base::Fields& args, CommandHandles handles)>;
/** The job of a task command, run on its worker thread. */
using Job = std::function<base::Result<base::Json>()>;
using TaskCommand = std::function<base::Result<Job>(const base::Fields& args, CommandHandles handles)>;

struct CommandEntry {
    enum class Runs { MainThread, Task };
    Runs runs = Runs::MainThread;
    MainCommand main;
    TaskCommand task;
    /** For tasks: the text when the worker ends without a result, with "{}" for why. */
    std::string stopped_text;
};

class CommandTable {
public:
    void add_main(std::string name, MainCommand command);
    void add_task(std::string name, std::string stopped_text, TaskCommand command);

    const CommandEntry* find(const std::string& name) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, CommandEntry, std::less<>> entries_;
};

/** The application's table: every command group registered in one place. */
CommandTable application_commands();

}  // namespace app
