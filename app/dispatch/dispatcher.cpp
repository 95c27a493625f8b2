#include "app/dispatch/dispatcher.hpp"

#include <exception>
#include <memory>

#include "app/dispatch/command_args.hpp"

namespace app {

std::string fill_placeholder(const std::string& pattern, const std::string& value) {
    const auto at = pattern.find("{}");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + value + pattern.substr(at + 2);
}

Dispatcher::Dispatcher(CommandTable table, base::AppHandle& app, TaskStarter start_task,
                       std::shared_ptr<RegisteredStates> states)
    : table_(std::move(table)), app_(app), start_task_(std::move(start_task)), states_(std::move(states)) {
    if (!start_task_) start_task_ = [this](std::function<void()> work) { runner_.start(std::move(work)); };
}

void Dispatcher::stop_tasks() { runner_.stop(); }

bool Dispatcher::end_page_work() { return runner_.end_running_jobs(); }

namespace {

// The handle a task's job gets: the application's, except that its events go only to the
// page that started the job, never to a page loaded after that one's process ended.
class PageJobHandle final : public base::AppHandle {
public:
    explicit PageJobHandle(base::AppHandle& app) : app_(app), generation_(app.page_generation()) {}

    void emit(std::string_view event, const base::Json& payload) override {
        app_.emit_to_page(generation_, event, payload);
    }
    std::uint64_t page_generation() const override { return generation_; }
    void emit_to_page(std::uint64_t generation, std::string_view event, const base::Json& payload) override {
        app_.emit_to_page(generation, event, payload);
    }
    base::Result<std::filesystem::path> local_data_folder() const override { return app_.local_data_folder(); }
    base::Result<std::filesystem::path> cache_folder() const override { return app_.cache_folder(); }
    base::Result<std::filesystem::path> resource_folder() const override { return app_.resource_folder(); }
    base::Result<std::filesystem::path> home_folder() const override { return app_.home_folder(); }

private:
    base::AppHandle& app_;
    const std::uint64_t generation_;
};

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

    // Whatever a command's own code throws on this thread, the main thread's commands or a
    // task's preparation, becomes its answer and never reaches the shell's event loop.
    const bool task = entry->runs == CommandEntry::Runs::Task;
    try {
        static const base::Json kNoArguments = base::Json::object();
        const base::Fields args = command_args(arguments.is_object() ? arguments : kNoArguments, name);
        if (!task) {
            responder.answer(entry->main(args, CommandHandles{app_, states_.get()}));
            return true;
        }
        auto handle = std::make_shared<PageJobHandle>(app_);
        auto job = entry->task(args, CommandHandles{*handle, states_.get()});
        if (!job) {
            responder.reject(job.error());
            return true;
        }
        // The job holds the handle it was given: it lives as long as the job.
        start(*entry, [handle, work = std::move(*job)]() { return work(); }, responder);
    } catch (...) {
        const std::string why = describe_exception(std::current_exception());
        responder.reject(task ? fill_placeholder(entry->stopped_text, why) : why);
    }
    return true;
}

void Dispatcher::start(const CommandEntry& entry, Job job, base::Responder& responder) {
    auto owned = std::make_shared<base::Responder>(std::move(responder));
    const std::string stopped = entry.stopped_text;
    try {
        start_task_([work = std::move(job), owned, stopped]() {
            try {
                owned->answer(work());
            } catch (...) {
                owned->reject(fill_placeholder(stopped, describe_exception(std::current_exception())));
            }
        });
    } catch (...) {
        owned->reject(fill_placeholder(stopped, describe_exception(std::current_exception())));
    }
}

}  // namespace app
