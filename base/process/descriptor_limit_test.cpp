/*
 * Starts a shell in four ways after the process has raised its descriptor limit, and compares the
 * soft and hard limits each shell prints with the ones set beforehand. Each helper returns what
 * its shell printed, or a bracketed note when the shell could not be started or read, so a failed
 * start also shows up as a mismatch. The test body sets a low soft limit, raises it, checks the
 * record and only then runs the helpers, because restoring a child's limit depends on that record.
 */
#include "base/process/descriptor_limit.hpp"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>

#include "base/glib/owners.hpp"
#include "base/process/child_process.hpp"
#include "tests/support/own_process.hpp"

namespace base {
namespace {

// Has to lie below the hard limit, or `raise_descriptor_limit` returns early and records nothing.
constexpr rlim_t kGivenSoftLimit = 256;
// Soft limit first, then hard, each on its own line: the expected text is built in the same order.
const char* const kPrintLimit = "ulimit -Sn; ulimit -Hn";

std::string through_child() {
    ChildOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", kPrintLimit};
    auto outcome = run_child(options);
    return outcome ? outcome->standard_output : "(not started: " + outcome.error() + ")";
}

// As GLib launches the programs Orvane opens.
std::string through_glib_spawn() {
    const char* argv[] = {"/bin/sh", "-c", kPrintLimit, nullptr};
    gchar* output = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &output, nullptr,
                      nullptr, nullptr)) {
        return "(not started)";
    }
    std::string text = output;
    g_free(output);
    return text;
}

// A subprocess launcher that keeps the descriptors it is given and sets the child up itself.
std::string through_subprocess_launcher() {
    glib::GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_INHERIT_FDS)));
    // Even an empty set-up function must run in the child before exec, which posix_spawn cannot
    // do, so GLib forks here and the fork handler runs.
    g_subprocess_launcher_set_child_setup(launcher.get(), +[](gpointer) {}, nullptr, nullptr);
    glib::GObjectPtr<GSubprocess> child(
        g_subprocess_launcher_spawn(launcher.get(), nullptr, "/bin/sh", "-c", kPrintLimit, nullptr));
    if (child == nullptr) return "(not started)";
    gchar* output = nullptr;
    if (!g_subprocess_communicate_utf8(child.get(), nullptr, nullptr, &output, nullptr, nullptr)) return "(not read)";
    std::string text = output != nullptr ? output : "";
    g_free(output);
    return text;
}

// As WebKit starts its own processes on this system: posix_spawn, which runs no fork
// handler; the child is given the limit once it runs, before it reads its own.
std::string through_posix_spawn() {
    int output[2];
    if (::pipe(output) != 0) return "(no pipe)";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // `read go` holds the shell until a line arrives on its standard input, which leaves time to
    // change its limit.
    const char* argv[] = {"/bin/sh", "-c", "read go; ulimit -Sn; ulimit -Hn", nullptr};
    int input[2];
    if (::pipe(input) != 0) return "(no pipe)";
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(input[0]);
    if (spawned != 0) return "(not started)";
    // Must come before the newline is written: once released, the shell could print the raised
    // limit before prlimit reaches it.
    give_children_the_given_limit();
    (void)!::write(input[1], "\n", 1);
    ::close(input[1]);
    std::string text;
    char buffer[256];
    // The loop ends when no write end is left open. The parent closed its own copy above; had it
    // kept it, read would block forever after the shell exits.
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(output[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// Orvane raises its own limit at start; the programs it starts, however they are started,
// get the one it was given.
TEST(DescriptorLimit, ChildrenStartWithTheLimitTheProcessWasGiven) {
    EXPECT_IN_OWN_PROCESS(([]() -> std::string {
        rlimit given{};
        if (::getrlimit(RLIMIT_NOFILE, &given) != 0) return "the limit cannot be read";
        // With a hard limit of exactly 256, the soft limit set below would already equal it and
        // nothing could be raised.
        if (given.rlim_max <= kGivenSoftLimit) return "the hard limit leaves nothing to raise";
        given.rlim_cur = kGivenSoftLimit;
        if (::setrlimit(RLIMIT_NOFILE, &given) != 0) return "the test's limit cannot be set";

        raise_descriptor_limit();
        rlimit raised{};
        ::getrlimit(RLIMIT_NOFILE, &raised);
        if (raised.rlim_cur != given.rlim_max) return "the soft limit was not raised to the hard one";
        const auto recorded = given_descriptor_limit();
        if (!recorded || recorded->rlim_cur != kGivenSoftLimit) return "the given limit was not recorded";

        // For a hard limit of 4096 this is "256\n4096\n"; the shell prints an infinite limit as a
        // word, not a number.
        const std::string expected = std::to_string(kGivenSoftLimit) + "\n" +
                                     (given.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(given.rlim_max)) + "\n";
        struct Way {
            const char* name;
            std::string (*start)();
        };
        const Way ways[] = {
            {"a child of base::Child", through_child},
            {"a program GLib spawns", through_glib_spawn},
            {"a subprocess GLib starts with a set-up of its own", through_subprocess_launcher},
            {"a process WebKit starts with posix_spawn", through_posix_spawn},
        };
        std::string failures;
        for (const Way& way : ways) {
            const std::string printed = way.start();
            // Mismatches are collected, so one run names each way that went wrong.
            if (printed != expected) failures += std::string(way.name) + " started with " + printed + "; ";
        }
        return failures;
    }));
}

}  // namespace
}  // namespace base
