#include "app/startup/run.hpp"

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <exception>
#include <memory>
#include <optional>

#include "app/dispatch/dispatcher.hpp"
#include "base/process/descriptor_limit.hpp"
#include "shell/shell.hpp"

namespace app {

bool run_on_sized_thread(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    if (pthread_attr_setstacksize(&attributes, stack_bytes) != 0) {
        pthread_attr_destroy(&attributes);
        return false;
    }
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            (*static_cast<const std::function<void()>*>(data))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    if (started != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

namespace {

// For the start-up benchmark: ORVANE_STARTUP_PROBE names a file that receives the monotonic
// clock (nanoseconds) at which the page got the answer to its first command.
class StartupProbe {
public:
    StartupProbe() {
        if (const char* path = std::getenv("ORVANE_STARTUP_PROBE"); path != nullptr && path[0] != '\0') path_ = path;
    }
    void answered() {
        if (path_.empty() || written_) return;
        written_ = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (FILE* file = std::fopen(path_.c_str(), "w")) {
            std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(file);
        }
    }

private:
    std::string path_;
    bool written_ = false;
};

}  // namespace

StartupSteps default_startup_steps() {
    auto states = std::make_shared<RegisteredStates>();
    return StartupSteps{
        ui::build_application_context,
        run_on_sized_thread,
        application_setup_stages(states),
        states,
    };
}

int run(int argc, char** argv, StartupSteps steps) {
    base::raise_descriptor_limit();
    // Steps 1-7 configure the shell: its defaults, process control, the updater's settings
    // (carried by the context), the setup step, dialogs, text-file access and the command
    // handler; the shell services register theirs when the shell is built.
    std::optional<ui::ApplicationContext> context;
    bool build_failed = false;
    const bool started = steps.run_on_thread(kContextStackBytes, [&]() {
        try {
            context = steps.build_context();
        } catch (...) {
            build_failed = true;
        }
    });
    if (!started) shell::fatal("unable to create thread with 8MiB stack");
    if (build_failed || !context) {
        std::fprintf(stderr, "Building the application context failed.\n");
        std::fflush(stderr);
        std::_Exit(101);
    }

    shell::Shell shell(*context);
    // The dispatcher's tasks use the shell's handle and answer through its bridge: they are
    // stopped once the window is gone (their children stopped, their workers joined), and the
    // dispatcher goes before the shell.
    Dispatcher dispatcher(application_commands(), shell.handle(), {}, steps.states);
    shell.set_command_handler([&dispatcher](const std::string& name, const base::Json& args,
                                            base::Responder& responder) {
        return dispatcher.dispatch_command(name, args, responder);
    });
    // However Orvane ends (on purpose, its display gone, its session ending), and when its
    // page's process ends, what the page handed over and has not written is written (or kept
    // as a rescue copy), page or no page.
    std::shared_ptr<RegisteredStates> states = steps.states;
    auto write_held_edits = [&shell, states]() {
        if (states) states->held_edits.write_all(shell.handle(), &states->project_writes);
    };
    shell.set_last_writes(write_held_edits);
    shell.set_exit_step([&dispatcher]() { dispatcher.stop_tasks(); });
    shell.set_page_work_step([&dispatcher, write_held_edits]() {
        write_held_edits();
        return dispatcher.end_page_work();
    });
    StartupProbe probe;
    shell.bridge().on_reply([&probe]() { probe.answered(); });
    shell.set_setup_step([stages = std::move(steps.setup_stages)](shell::Shell& running) {
        return run_setup(running, stages);
    });
    const int status = shell.run(argc, argv);
    return status;
}

}  // namespace app
