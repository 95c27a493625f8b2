/*
 * Runs the application's start-up to its end and judges it from outside, by exit status, standard
 * error and the files its stages leave. The tests of a whole run first set the user folders in the
 * environment, then fork a child that inherits them, builds its steps and calls run. Each case
 * replaces just the steps it is about and keeps the defaults for the rest. A child works on a copy
 * of the test's memory, so a stage reports through a log file and not through a variable. The
 * thread helper is tested in this process.
 */
#include "app/startup/run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "shell/shell.hpp"
#include "tests/support/temp_folder.hpp"

namespace app {
namespace {

struct ChildResult {
    // No ended child yields -1, so a result that was never filled in matches no expected status.
    int exit_status = -1;
    std::string standard_error;
};

// Runs the start-up in a child process, so fatal paths end the child and not the test.
ChildResult run_in_child(const std::function<StartupSteps()>& make_steps, bool with_display = true) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        // The descriptor itself is replaced, so what the libraries write to standard error is
        // captured along with the application's own lines.
        dup2(pipe_fds[1], STDERR_FILENO);
        if (!with_display) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        char program[] = "orvane";
        char* argv[] = {program, nullptr};
        // The steps are made after the fork, so the states they share belong to the child alone.
        const int status = run(1, argv, make_steps());
        // _exit skips the exit handlers and the flushing of buffers copied from the parent, which
        // would otherwise print the test program's pending output twice.
        _exit(status);
    }
    // While the parent holds a writing end, read never reports the end of the pipe and the loop
    // below would hang.
    close(pipe_fds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.standard_error.append(buffer, count);
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block in its write and never end.
    waitpid(pid, &status, 0);
    // A child killed by a signal gets the shell's convention, so an abort (signal 6) gives 134 and
    // cannot pass for the expected 101.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Looks at DISPLAY alone: a session that sets only WAYLAND_DISPLAY counts as having none.
bool has_display() { return std::getenv("DISPLAY") != nullptr; }

// GTK and GLib print warnings of their own; the fatal message is the last line we write.
bool contains_line(const std::string& text, const std::string& line) {
    // The added line breaks make it match whole lines, the first one included: "b" is found in
    // "a\nb\n" but not in "ab\n". A last line without its line break does not match.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

void append_line(const std::filesystem::path& file, const std::string& line) {
    // The temporary stream closes at the end of the statement, so the line is in the file even
    // when the process then ends without flushing.
    std::ofstream(file, std::ios::app) << line << "\n";
}

TEST(StartupFatalPaths, EachEndsTheProcessWithItsTextAndStatus) {
    testing_support::TempFolder folder;
    setenv("HOME", folder.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);

    struct Case {
        const char* name;
        std::function<StartupSteps()> steps;
        // Also decides what the child gets: false takes the display variables away, so the case
        // runs alike on a desktop and on a bare machine.
        bool needs_display;
        const char* expected_line;
    };
    // The cases follow the order in which run reaches them: the thread, the context, the display,
    // the setup step.
    const Case cases[] = {
        {"the context thread cannot start",
         [] {
             StartupSteps steps = default_startup_steps();
             // The work is never called, so the context stays empty too; run has to look at the
             // thread's result first to give this text and not the one about the context.
             steps.run_on_thread = [](std::size_t, const std::function<void()>&) { return false; };
             return steps;
         },
         false, "unable to create thread with 8MiB stack"},
        {"building the context fails",
         [] {
             StartupSteps steps = default_startup_steps();
             // run catches this inside the work it hands to the thread; an exception that left a
             // thread would abort the process instead.
             steps.build_context = []() -> ui::ApplicationContext { throw std::runtime_error("broken"); };
             return steps;
         },
         false, "Building the application context failed."},
        {"there is no display to run on",
         [] { return default_startup_steps(); }, false, "error while running Orvane: cannot open display: "},
        {"the setup step fails",
         [] {
             StartupSteps steps = default_startup_steps();
             // The whole list is replaced, so no default stage runs, and the stage's error text
             // must appear at the end of the expected line.
             steps.setup_stages = {{"final_cut", [](shell::Shell&) -> base::Result<void> {
                                        return base::error("Main window missing");
                                    }}};
             return steps;
         },
         true, "Failed to setup app: error encountered during setup hook: Main window missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_display && !has_display()) {
            // A missing display fails this case rather than skipping the test, and the loop still
            // goes on to the next case.
            ADD_FAILURE() << "this case needs a display (the test script runs it under Xvfb)";
            continue;
        }
        ChildResult result = run_in_child(c.steps, c.needs_display);
        EXPECT_EQ(result.exit_status, 101);
        EXPECT_TRUE(contains_line(result.standard_error, c.expected_line)) << result.standard_error;
    }
}

TEST(StartupSetupStep, StagesRunInOrderAndAFailureStopsTheRest) {
    if (!has_display()) GTEST_SKIP() << "needs a display";
    testing_support::TempFolder folder;
    setenv("HOME", folder.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    const auto log = folder / "stages.log";

    // Both succeed: the first sees the window "main", the second runs after it, then the
    // test ends the application.
    ChildResult result = run_in_child([log] {
        StartupSteps steps = default_startup_steps();
        steps.setup_stages = {
            {"final_cut",
             [log](shell::Shell& shell) -> base::Result<void> {
                 append_line(log, shell.window("main") != nullptr ? "first with window" : "first without window");
                 return {};
             }},
            {"premiere_local",
             [log](shell::Shell& shell) -> base::Result<void> {
                 append_line(log, "second");
                 // Without this the application would serve until its window closes and the parent
                 // would wait for it.
                 shell.quit();
                 return {};
             }},
        };
        return steps;
    });
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // Comparing the whole file proves the order and also that each stage ran once.
    EXPECT_EQ(testing_support::read_file(log), "first with window\nsecond\n");

    // The first run's log has to go, since the second run is judged by whether the file exists at
    // all.
    std::filesystem::remove(log);
    result = run_in_child([log] {
        StartupSteps steps = default_startup_steps();
        steps.setup_stages = {
            {"final_cut", [](shell::Shell&) -> base::Result<void> { return base::error("Main window missing"); }},
            {"premiere_local",
             [log](shell::Shell&) -> base::Result<void> {
                 append_line(log, "second");
                 return {};
             }},
        };
        return steps;
    });
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_FALSE(std::filesystem::exists(log)) << "the second stage must not run after the first failed";
}

// Page storage is kept in a folder under the local data folder. When that cannot be made the
// page runs with storage for this run only and the reason is reported; the storage never
// lands in the temporary folder, which any user may have prepared.
TEST(StartupPageStorage, ADataFolderThatCannotBeMadeIsReportedAndNotReplaced) {
    if (!has_display()) GTEST_SKIP() << "needs a display";
    testing_support::TempFolder folder;
    // With a plain file in the place of a parent folder, making a folder below it fails with "Not
    // a directory", even for a user whom permissions would not stop.
    testing_support::write_file(folder / "data", "a file where the data folder should be");
    std::filesystem::create_directories(folder / "tmp");
    setenv("HOME", folder.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    // The temporary folder exists and is the test's own, so storage that fell back to it would
    // show up in the last check.
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);

    ChildResult result = run_in_child([] {
        StartupSteps steps = default_startup_steps();
        steps.setup_stages = {{"final_cut", [](shell::Shell& shell) -> base::Result<void> {
                                   shell.quit();
                                   return {};
                               }}};
        return steps;
    });
    // The missing storage is reported but not fatal: the run still reaches its setup stage and
    // ends normally.
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_TRUE(contains_line(result.standard_error, "Page storage lasts this run only: Could not make the folder " +
                                                         (folder / "data" / "com.velquist").string() +
                                                         ": Not a directory (os error 20)"))
        << result.standard_error;
    EXPECT_FALSE(std::filesystem::exists(folder / "tmp" / "webview"));
}

TEST(StartupContextThread, RunsTheWorkOnAThreadWithAnEightMebibyteStack) {
    // The other thread writes these two variables; the join inside run_on_sized_thread makes them
    // complete and visible before they are read below.
    std::size_t stack_size = 0;
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    ASSERT_TRUE(run_on_sized_thread(kContextStackBytes, [&] {
        pthread_attr_t attributes;
        // Asks the running thread for its actual attributes, not those requested; the call
        // initialises `attributes`, which therefore has to be destroyed.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        other_thread = !pthread_equal(caller, pthread_self());
    }));
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(stack_size, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace app
