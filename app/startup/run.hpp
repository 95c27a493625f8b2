#pragma once
// The process's start-up: configures the shell in a fixed order, builds the application
// context on a thread with an 8 MiB stack, and serves until the window closes.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "app/dispatch/registered_states.hpp"
#include "app/startup/setup_step.hpp"
#include "ui/context/app_context.hpp"

namespace app {

struct StartupSteps {
    /** Builds the application context; an exception means the build failed. */
    std::function<ui::ApplicationContext()> build_context;
    /** Runs `work` on a new thread with `stack_bytes` of stack and joins it; false when the thread cannot start. */
    std::function<bool(std::size_t stack_bytes, const std::function<void()>& work)> run_on_thread;
    /** The stages of the setup step, in order. */
    std::vector<SetupStage> setup_stages;
    /** Filled by the setup stages, handed to the commands by the dispatcher. */
    std::shared_ptr<RegisteredStates> states = std::make_shared<RegisteredStates>();
};

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

StartupSteps default_startup_steps();

/** Runs the application; returns the exit status when it ends normally. */
int run(int argc, char** argv, StartupSteps steps = default_startup_steps());

/** Starts a joinable pthread with the given stack size, runs `work` on it and joins it. */
bool run_on_sized_thread(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace app
