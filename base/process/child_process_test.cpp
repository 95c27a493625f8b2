#include "base/process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/job_stop.hpp"
#include "base/os_error.hpp"
#include "base/process/running_children.hpp"
#include "tests/support/own_process.hpp"
#include "tests/support/peak_memory.hpp"

namespace base {
namespace {

ChildOptions shell(std::string script) {
    ChildOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::move(script)};
    return options;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

/** Everything a blocking descriptor yields until its end. */
std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
    struct Case {
        const char* script;
        std::optional<int> exit_status;
        std::optional<int> signal_number;
        const char* described;
    };
    const Case cases[] = {
        {"exit 0", 0, std::nullopt, "exit status 0"},
        {"exit 3", 3, std::nullopt, "exit status 3"},
        {"kill -TERM $$", std::nullopt, SIGTERM, "signal 15"},
        {"kill -KILL $$", std::nullopt, SIGKILL, "signal 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto outcome = run_child(shell(c.script));
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->exit_status, c.exit_status);
        EXPECT_EQ(outcome->signal_number, c.signal_number);
        EXPECT_EQ(outcome->succeeded(), c.exit_status == 0);
        EXPECT_FALSE(outcome->timed_out);
        EXPECT_EQ(outcome->describe(), c.described);
    }
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    ChildOptions options;
    options.program = "/usr/bin/printf";
    const std::vector<std::string> tricky = {"two words", "$HOME", "; rm -rf x", "'quoted'", "-v", "", "*"};
    options.arguments = {"[%s]\\n"};
    options.arguments.insert(options.arguments.end(), tricky.begin(), tricky.end());
    auto outcome = run_child(options);
    ASSERT_TRUE(outcome) << outcome.error();
    std::string expected;
    for (const auto& argument : tricky) expected += "[" + argument + "]\n";
    EXPECT_EQ(outcome->standard_output, expected);
}

TEST(ChildProcess, KeepsTheTwoOutputsApartAndDrainsBothAtOnce) {
    // Far more than a pipe holds on each stream, the error stream first: reading one pipe
    // to its end before the other would leave the child blocked for good.
    auto outcome = run_child(shell("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o"));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->standard_output, std::string(2000000, 'o'));
    EXPECT_EQ(outcome->standard_error, std::string(3000000, 'e'));
}

TEST(ChildProcess, ChildSeesOnlyDevNullAndItsPipes) {
    // A descriptor of ours without close-on-exec must not reach the child.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    auto outcome = run_child(shell("readlink /proc/$$/fd/0; ls /proc/$$/fd"));
    ::close(leaked);
    ASSERT_TRUE(outcome) << outcome.error();
    auto lines = split_lines(outcome->standard_output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "/dev/null");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(ChildProcess, EnvironmentAndWorkingFolderFollowTheOptions) {
    ::setenv("ORVANE_CHILD_TEST_REMOVED", "present", 1);
    ::setenv("ORVANE_CHILD_TEST_REPLACED", "old", 1);
    ChildOptions options = shell(
        "echo \"removed=${ORVANE_CHILD_TEST_REMOVED-unset}\"; echo \"replaced=$ORVANE_CHILD_TEST_REPLACED\"; "
        "echo \"added=$ORVANE_CHILD_TEST_ADDED\"; pwd");
    options.unset_environment = {"ORVANE_CHILD_TEST_REMOVED"};
    options.set_environment = {{"ORVANE_CHILD_TEST_REPLACED", "new"}, {"ORVANE_CHILD_TEST_ADDED", "a b=c"}};
    options.working_folder = "/usr";
    auto outcome = run_child(options);
    ::unsetenv("ORVANE_CHILD_TEST_REMOVED");
    ::unsetenv("ORVANE_CHILD_TEST_REPLACED");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(split_lines(outcome->standard_output),
              (std::vector<std::string>{"removed=unset", "replaced=new", "added=a b=c", "/usr"}));
}

TEST(ChildProcess, StartFailuresGiveTheSystemText) {
    struct Case {
        const char* program;
        const char* text;
    };
    const Case cases[] = {
        {"/nonexistent/program", "No such file or directory (os error 2)"},
        {"/usr", "Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ChildOptions options;
        options.program = c.program;
        auto outcome = run_child(options);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.text);
        auto child = Child::start(options);
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error(), c.text);
    }
}

TEST(ChildProcess, TimeLimitKillsTheChild) {
    ChildOptions options = shell("echo started; exec sleep 30");
    options.time_limit = std::chrono::milliseconds(200);
    auto outcome = run_child(options);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->timed_out);
    EXPECT_EQ(outcome->signal_number, SIGKILL);
    EXPECT_FALSE(outcome->succeeded());
    EXPECT_EQ(outcome->standard_output, "started\n");
}

TEST(ChildProcess, WaitEndsWhenAGrandchildKeepsThePipesOpen) {
    auto outcome = run_child(shell("sleep 5 & echo done"));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->standard_output, "done\n");
}

TEST(ChildProcess, DiscardedOutputNeedsNoReading) {
    ChildOptions options = shell("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; exit 4");
    options.output = ChildOptions::Output::Discard;
    auto outcome = run_child(options);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_status, 4);
    EXPECT_TRUE(outcome->standard_output.empty());
    EXPECT_TRUE(outcome->standard_error.empty());
}

TEST(ChildProcessLines, DeliversEveryLineInOrderPerStream) {
    // Many short lines on both streams, written in bursts, with a last line on each stream
    // that has no newline.
    auto outcome_and_lines = [] {
        std::vector<std::string> output_lines;
        std::vector<std::string> error_lines;
        auto outcome = run_child_lines(
            shell("i=0; while [ $i -lt 3000 ]; do echo \"out $i\"; echo \"err $i\" >&2; i=$((i+1)); done; "
                  "printf 'out last'; printf 'err last' >&2"),
            [&](Stream stream, const std::string& line) {
                (stream == Stream::Output ? output_lines : error_lines).push_back(line);
            });
        return std::tuple(std::move(outcome), output_lines, error_lines);
    };
    auto [outcome, output_lines, error_lines] = outcome_and_lines();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_TRUE(outcome->standard_output.empty());
    EXPECT_TRUE(outcome->standard_error.empty());
    ASSERT_EQ(output_lines.size(), 3001u);
    ASSERT_EQ(error_lines.size(), 3001u);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(output_lines[i], "out " + std::to_string(i));
        ASSERT_EQ(error_lines[i], "err " + std::to_string(i));
    }
    EXPECT_EQ(output_lines.back(), "out last");
    EXPECT_EQ(error_lines.back(), "err last");
}

TEST(ChildProcessLines, KeepsEmptyLinesAndLinesLongerThanOneRead) {
    std::vector<std::string> lines;
    auto outcome = run_child_lines(shell("echo; head -c 200000 /dev/zero | tr '\\0' x; echo; echo end"),
                                   [&](Stream, const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(lines, (std::vector<std::string>{"", std::string(200000, 'x'), "end"}));
}

// A child that floods its pipes (a gigabyte on one stream, with or without newlines) costs
// bounded memory: what is kept stops at its bound, the rest is read and dropped, and the
// child still runs to its end instead of stalling on a full pipe.
TEST(ChildProcessFlood, WhatIsKeptStopsAtItsBoundWhileThePipeIsDrained) {
    constexpr std::size_t kFlood = 1024u * 1024 * 1024;
    // Far below the flood: what is kept (16 MiB of output, 1 MiB of a line), the pipe
    // buffers and the allocator's slack.
    constexpr std::size_t kPeakGrowthBound = 96u * 1024 * 1024;
    const std::string flood = "head -c " + std::to_string(kFlood) + " /dev/zero";
    struct Case {
        const char* name;
        std::string script;
        bool lines;
    };
    const Case cases[] = {
        {"standard output, collected", flood + "; echo end >&2", false},
        {"standard error, collected", flood + " >&2; echo end", false},
        {"one line without a newline on standard error", flood + " >&2; echo end", true},
        {"one line on standard output, then more lines", flood + "; printf '\\nend\\n'", true},
    };
    for (const Case& flood_case : cases) {
        SCOPED_TRACE(flood_case.name);
        std::size_t longest_line = 0;
        std::vector<std::string> short_lines;
        const std::size_t before = testing_support::resident_memory_bytes();
        testing_support::reset_peak_memory();
        Result<ChildOutcome> outcome = error("not run");
        if (flood_case.lines) {
            outcome = run_child_lines(shell(flood_case.script), [&](Stream, const std::string& line) {
                longest_line = std::max(longest_line, line.size());
                if (line.size() < 16) short_lines.push_back(line);
            });
        } else {
            outcome = run_child(shell(flood_case.script));
        }
        const std::size_t peak = testing_support::peak_memory_bytes();
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_TRUE(outcome->succeeded()) << outcome->describe();
        EXPECT_LT(peak, before + kPeakGrowthBound + testing_support::kSanitizerAllowance) << "peak " << peak << " bytes, " << before << " before";
        if (flood_case.lines) {
            EXPECT_EQ(longest_line, kKeptLineBytes);
            EXPECT_EQ(short_lines, std::vector<std::string>{"end"});
        } else {
            const std::string& flooded = outcome->standard_output.size() > 4 ? outcome->standard_output
                                                                              : outcome->standard_error;
            const std::string& other = &flooded == &outcome->standard_output ? outcome->standard_error
                                                                              : outcome->standard_output;
            EXPECT_EQ(flooded.size(), kKeptOutputBytes);
            EXPECT_EQ(other, "end\n");
        }
    }
}

TEST(ChildWatch, PollDoesNotBlockAndKillEndsTheChild) {
    auto child = Child::start(shell("echo ready; exec sleep 30"));
    ASSERT_TRUE(child) << child.error();
    // Output arrives through poll() while the child keeps running.
    while (child->standard_output().empty()) {
        ASSERT_FALSE(child->poll());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(child->standard_output(), "ready\n");
    child->kill();
    ChildOutcome outcome = child->wait();
    EXPECT_EQ(outcome.signal_number, SIGKILL);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_TRUE(child->poll());
}

TEST(ChildWatch, PollSeesTheEndAndTheLastOutput) {
    auto child = Child::start(shell("printf 'a%.0s' $(seq 1 1000); exit 7"));
    ASSERT_TRUE(child) << child.error();
    while (!child->poll()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(child->standard_output(), std::string(1000, 'a'));
    EXPECT_EQ(child->wait().exit_status, 7);
}

TEST(ChildWatch, TakenPipesAreTheCallersToReadAndClose) {
    UniqueFd output;
    UniqueFd error;
    {
        auto child = Child::start(shell("printf out; printf err >&2; exit 5"));
        ASSERT_TRUE(child) << child.error();
        OutputPipes pipes = child->take_output_pipes();
        output = std::move(pipes.standard_output);
        error = std::move(pipes.standard_error);
        ASSERT_TRUE(output);
        ASSERT_TRUE(error);
        // Blocking, so that a reader thread waits for data instead of seeing EAGAIN as an end.
        EXPECT_EQ(::fcntl(output.get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(::fcntl(error.get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(read_to_end(output.get()), "out");
        EXPECT_EQ(read_to_end(error.get()), "err");
        const ChildOutcome outcome = child->wait();
        EXPECT_EQ(outcome.exit_status, 5);
        EXPECT_TRUE(outcome.standard_output.empty());
        EXPECT_TRUE(outcome.standard_error.empty());
        const OutputPipes again = child->take_output_pipes();
        EXPECT_FALSE(again.standard_output);
        EXPECT_FALSE(again.standard_error);
    }
    // The Child is gone but the descriptors are still open: they were handed over.
    EXPECT_NE(::fcntl(output.get(), F_GETFD), -1);
    EXPECT_NE(::fcntl(error.get(), F_GETFD), -1);

    ChildOptions discarded = shell("exit 0");
    discarded.output = ChildOptions::Output::Discard;
    auto quiet = Child::start(discarded);
    ASSERT_TRUE(quiet) << quiet.error();
    const OutputPipes none = quiet->take_output_pipes();
    EXPECT_FALSE(none.standard_output);
    EXPECT_FALSE(none.standard_error);
}

TEST(ChildWatch, DroppingAChildWhosePipesWereTakenKillsItAndEndsThePipes) {
    // A reader of a taken pipe only finishes once the child is gone; dropping the Child
    // must still kill and reap it.
    pid_t pid = -1;
    OutputPipes pipes;
    {
        auto child = Child::start(shell("echo ready; exec sleep 30"));
        ASSERT_TRUE(child) << child.error();
        pid = child->pid();
        pipes = child->take_output_pipes();
        char first[6] = {};
        ASSERT_EQ(::read(pipes.standard_output.get(), first, sizeof first), 6);
        EXPECT_EQ(std::string(first, sizeof first), "ready\n");
    }
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(read_to_end(pipes.standard_output.get()), "");
    EXPECT_EQ(read_to_end(pipes.standard_error.get()), "");
}

TEST(ChildWatch, DestroyingOrReplacingAChildKillsAndReapsIt) {
    pid_t first_pid = -1;
    pid_t second_pid = -1;
    {
        auto first = Child::start(shell("exec sleep 30"));
        ASSERT_TRUE(first) << first.error();
        first_pid = first->pid();
        auto second = Child::start(shell("exec sleep 30"));
        ASSERT_TRUE(second) << second.error();
        second_pid = second->pid();
        Child holder = std::move(*first);
        EXPECT_EQ(holder.pid(), first_pid);
        holder = std::move(*second);  // the first child is killed and reaped here
        EXPECT_EQ(::kill(first_pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
    // Reaped, not left as a zombie: the process id no longer exists.
    EXPECT_EQ(::kill(second_pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Whether a process that is not our child has ended: gone, or a zombie its new parent has
// not reaped yet. Waits up to five seconds for it.
bool has_ended(pid_t process) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (true) {
        std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const auto after_name = line.rfind(')');
        if (after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The parent-death signal follows the thread that started a child: a child that a worker
// thread started must not end with that thread, only at its own end or its deadline.
TEST(ChildProcess, OutlivesTheThreadThatStartedIt) {
    std::optional<Child> child;
    std::thread([&] {
        ChildOptions options = shell("exec sleep 60");
        options.time_limit = std::chrono::milliseconds(500);
        if (auto started = Child::start(options)) child.emplace(std::move(*started));
    }).join();
    ASSERT_TRUE(child);
    const ChildOutcome outcome = child->wait();
    EXPECT_TRUE(outcome.timed_out) << outcome.describe();
    EXPECT_EQ(outcome.signal_number, SIGKILL);
}

// However the application ends, a kill included, its children end with it.
TEST(ChildProcess, EndsWhenTheApplicationIsKilled) {
    const auto record_of = [](pid_t application) {
        return std::filesystem::temp_directory_path() / ("orvane-child-of-" + std::to_string(application));
    };
    const std::filesystem::path record = record_of(::getpid());
    std::filesystem::remove(record);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The application, a process of its own whose parent is this test.
            std::optional<Child> child;
            std::thread([&] {
                if (auto started = Child::start(shell("exec sleep 60"))) child.emplace(std::move(*started));
            }).join();
            if (child) std::ofstream(record_of(::getppid())) << child->pid();
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    std::ifstream in(record);
    pid_t orphan = -1;
    ASSERT_TRUE(in >> orphan) << "the child did not start";
    std::filesystem::remove(record);
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, orphan, 0));
    if (handle < 0) {
        EXPECT_EQ(errno, ESRCH) << "the child is already gone, or it could not be watched";
        return;
    }
    pollfd ended{handle, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 2000), 1) << "the child still runs 2 s after the application was killed";
    ::close(handle);
}

// Stopping the children ends a tool and whatever that tool started itself (they share the
// child's own process group). When the application ends, every child is stopped and no child
// starts afterwards, so a job cannot go on with the next tool of its chain. When only the page
// that started a job has gone, the job is asked to stop: its children end and it may start no
// more, while a child started outside any job (the updater unpacking an update) goes on, and
// other jobs start theirs as before.
TEST(RunningChildren, StoppingKillsEachChildsProcessGroupAndRefusesLaterChildren) {
    enum class Ending { Application, JobsPage };
    struct Case {
        const char* name;
        Ending ending;
    };
    const Case cases[] = {
        {"at exit", Ending::Application},
        {"for a page that has gone", Ending::JobsPage},
    };
    // A child that starts one of its own and waits; answers it with its own.
    const auto start_pair = [](std::optional<Child>& child, pid_t& grandchild) -> std::string {
        auto started = Child::start(shell("sleep 60 & echo $!; wait"));
        if (!started) return "the child did not start: " + started.error();
        child.emplace(std::move(*started));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (child->standard_output().find('\n') == std::string::npos) {
            if (child->poll()) return "the child ended before starting its own";
            if (std::chrono::steady_clock::now() > deadline) return "the child never started its own";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        grandchild = std::stoi(child->standard_output());
        return "";
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_IN_OWN_PROCESS([&]() -> std::string {
            RunningChildren& running = RunningChildren::of_this_process();
            auto job = std::make_shared<JobStop>();
            std::optional<Child> jobs_child;
            std::optional<Child> updaters_child;
            pid_t jobs_grandchild = -1;
            pid_t updaters_grandchild = -1;
            {
                WorksFor works_for(job);
                if (auto failed = start_pair(jobs_child, jobs_grandchild); !failed.empty()) return failed;
            }
            if (auto failed = start_pair(updaters_child, updaters_grandchild); !failed.empty()) return failed;

            if (each.ending == Ending::Application) {
                running.stop_all();
            } else {
                job->request();
                running.stop_children_of_stopped_jobs();
            }
            const ChildOutcome outcome = jobs_child->wait();
            if (outcome.signal_number != SIGKILL) return "the job's child ended with " + outcome.describe();
            if (!has_ended(jobs_grandchild)) return "what the job's child started still runs";
            {
                WorksFor works_for(job);
                auto later = Child::start(shell("exit 0"));
                if (later) return "the stopped job started another child";
                if (later.error() != os_error_text(ECANCELED)) return "refused with: " + later.error();
                if (!running.stopped_on_purpose()) return "the job cannot tell its child was stopped on purpose";
            }

            WorksFor another_job(std::make_shared<JobStop>());
            auto later = Child::start(shell("exit 0"));
            if (each.ending == Ending::Application) {
                if (later) return "a child started after the application stopped its children";
                if (updaters_child->wait().signal_number != SIGKILL) {
                    return "a child outside any job outlived the application's end";
                }
                if (!running.stopped()) return "the stop is not reported";
                return "";
            }
            if (!later) return "another job's child was refused: " + later.error();
            if (later->wait().exit_status != 0) return "another job's child did not run";
            if (running.stopped() || running.stopped_on_purpose()) return "the application is reported as ending";
            if (updaters_child->poll()) return "the end of a page's job stopped a child outside any job";
            if (::kill(updaters_grandchild, 0) != 0) return "what a child outside any job started was stopped";
            return "";
        });
    }
}

}  // namespace
}  // namespace base
