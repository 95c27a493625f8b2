#pragma once
// Starting child processes that end when this process ends, however it ends (SIGKILL
// included). The kernel's parent-death signal follows the thread that started a child, not
// the process, so every child is started from one thread that lives as long as the process;
// the children of a worker thread that has finished must not die with it.

#include <sys/types.h>

namespace base {

/** Everything the new process needs, prepared by the caller (nothing is allocated in the child). */
struct SpawnPlan {
    const char* program = nullptr;     // absolute path, run as it is
    char* const* arguments = nullptr;  // argv, ending in nullptr
    char* const* environment = nullptr;
    const char* working_folder = nullptr;  // nullptr: the current folder
    /** Descriptors that become the child's standard output and error; -1 gives /dev/null. */
    int standard_output = -1;
    int standard_error = -1;
};

struct Spawned {
    pid_t pid = -1;
    int error_number = 0;  // set when no child runs: why it could not start
};

/**
 * Starts `plan` from the process's one spawning thread and waits until the child has
 * replaced itself with the program or failed. The child leads a process group of its own,
 * gets /dev/null as input, no descriptor of ours beyond its three, default handling of every
 * signal and none blocked, the limit of open descriptors this process was given
 * (base/process/descriptor_limit.hpp), and SIGKILL when this process ends; a child whose parent already
 * ended before that was set up exits at once.
 */
Spawned spawn(const SpawnPlan& plan);

}  // namespace base
