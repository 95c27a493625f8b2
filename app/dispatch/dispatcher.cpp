#include "app/dispatch/dispatcher.hpp"

#include <exception>
#include <memory>
#include <thread>

#include "app/dispatch/command_args.hpp"

namespace app {

TaskStarter thread_per_task() {
    return [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

std::string fill_placeholder(const std::string& pattern, const std::string& value) {
    const auto at = pattern.find("{}");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + value + pattern.substr(at + 2);
}

Dispatcher::Dispatcher(CommandTable table, base::AppHandle& app, TaskStarter start_task,
                       std::shared_ptr<RegisteredStates> states)
    : table_(std::move(table)), app_(app), start_task_(std::move(start_task)), states_(std::move(states)) {}

namespace {

void answer(base::Responder& responder, base::Result<base::Json> result) {
    if (result) responder.resolve(std::move(*result));
    else responder.reject(result.error());
}

// Why a job failed, as its "stopped unexpectedly" text describes it.
std::string describe_exception(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an unknown failure";
    }
}

}  // namespace

bool Dispatcher::dispatch_command(const std::string& name, const base::Json& arguments,
                                  base::Responder& responder) {
    const CommandEntry* entry = table_.find(name);
    if (entry == nullptr) return false;

    static const base::Json kNoArguments = base::Json::object();
    const base::Fields args = command_args(arguments.is_object() ? arguments : kNoArguments, name);
    const CommandHandles handles{app_, states_.get()};

    if (entry->runs == CommandEntry::Runs::MainThread) {
        try {
            answer(responder, entry->main(args, handles));
        } catch (...) {
            responder.reject(describe_exception(std::current_exception()));
        }
        return true;
    }

    auto job = entry->task(args, handles);
    if (!job) {
        responder.reject(job.error());
        return true;
    }
    auto owned = std::make_shared<base::Responder>(std::move(responder));
    const std::string stopped = entry->stopped_text;
    try {
        start_task_([work = std::move(*job), owned, stopped]() {
            try {
                answer(*owned, work());
            } catch (...) {
                owned->reject(fill_placeholder(stopped, describe_exception(std::current_exception())));
            }
        });
    } catch (...) {
        owned->reject(fill_placeholder(stopped, describe_exception(std::current_exception())));
    }
    return true;
}

}  // namespace app
