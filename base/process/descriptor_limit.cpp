#include "base/process/descriptor_limit.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/files/directory_listing.hpp"

namespace base {

namespace {

// Written once at start, before any other thread runs; read in children.
rlimit g_given{};
bool g_raised = false;

}  // namespace

void raise_descriptor_limit() {
    rlimit limit{};
    if (g_raised || ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    const rlimit given = limit;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    g_given = given;
    g_raised = true;
    // Every fork() of the process runs this in the child: what GLib forks to launch another
    // program, and WebKit to start its own processes, gets the given limit before exec.
    ::pthread_atfork(nullptr, nullptr, +[] { restore_given_descriptor_limit(); });
}

std::optional<rlimit> given_descriptor_limit() {
    if (!g_raised) return std::nullopt;
    return g_given;
}

__attribute__((no_sanitize("address", "undefined"))) void restore_given_descriptor_limit() noexcept {
    if (g_raised) ::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, &g_given, nullptr);
}

void give_children_the_given_limit() {
    if (!g_raised) return;
    // Each thread lists the children it started.
    Result<DirectoryListing> tasks = DirectoryListing::at("/proc/self/task");
    if (!tasks) return;
    while (const char* task = tasks->next()) {
        std::ifstream children(std::string("/proc/self/task/") + task + "/children");
        pid_t child = 0;
        while (children >> child) ::syscall(SYS_prlimit64, child, RLIMIT_NOFILE, &g_given, nullptr);
    }
}

}  // namespace base
