#include "base/process/spawner.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/process/descriptor_limit.hpp"

namespace base {

namespace {

// Code that runs in the child before it has replaced itself: sanitizers' checks there would
// touch the starter's state from another process.
#define OV_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

// What the child and its starter share: the child runs in the starter's memory until it
// has replaced itself, so it reports a failure by writing here.
struct ChildStart {
    const SpawnPlan* plan;
    pid_t parent;
    int error_number;
};

// The kernel's own sigaction record, for the system call (the C library's wrapper may be
// intercepted by sanitizers, which must not run in the child).
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

[[noreturn]] OV_CHILD_CODE void child_fails(ChildStart& start, int error_number) {
    start.error_number = error_number != 0 ? error_number : ECHILD;
    ::syscall(SYS_exit, 127);
    __builtin_unreachable();
}

OV_CHILD_CODE bool make_descriptor(int source, int target) {
    if (source == target) return ::syscall(SYS_fcntl, source, F_SETFD, 0) == 0;
    return ::syscall(SYS_dup3, source, target, 0) >= 0;
}

OV_CHILD_CODE bool null_at(int target, int flags) {
    const long opened = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", flags | O_CLOEXEC, 0);
    if (opened < 0) return false;
    const bool placed = make_descriptor(static_cast<int>(opened), target);
    if (opened != target) ::syscall(SYS_close, opened);
    return placed;
}

// Runs in the new process, in the memory of the spawning thread (which waits meanwhile):
// only system calls, no allocation, no locks, no sanitizer.
OV_CHILD_CODE int child_main(void* argument) {
    ChildStart& start = *static_cast<ChildStart*>(argument);
    const SpawnPlan& plan = *start.plan;
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) child_fails(start, errno);
    // The application ended before the signal was armed: nobody would ever stop this child.
    if (::syscall(SYS_getppid) != start.parent) ::syscall(SYS_exit, 127);
    if (::syscall(SYS_setpgid, 0, 0) != 0) child_fails(start, errno);

    const KernelSigaction default_action{SIG_DFL, 0, nullptr, 0};
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
        ::syscall(SYS_rt_sigaction, signal_number, &default_action, nullptr, sizeof default_action.mask);
    }

    if (!null_at(STDIN_FILENO, O_RDONLY)) child_fails(start, errno);
    const bool output = plan.standard_output >= 0 ? make_descriptor(plan.standard_output, STDOUT_FILENO)
                                                  : null_at(STDOUT_FILENO, O_WRONLY);
    if (!output) child_fails(start, errno);
    const bool errors = plan.standard_error >= 0 ? make_descriptor(plan.standard_error, STDERR_FILENO)
                                                 : null_at(STDERR_FILENO, O_WRONLY);
    if (!errors) child_fails(start, errno);
    if (plan.working_folder != nullptr && ::syscall(SYS_chdir, plan.working_folder) != 0) child_fails(start, errno);
    // Descriptors opened by libraries without close-on-exec (GTK, WebKit, sockets) must not
    // leak into the child either.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) child_fails(start, errno);
    // The raised limit of open descriptors is the application's own, not the program's.
    restore_given_descriptor_limit();

    const std::uint64_t no_signals = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, sizeof no_signals);
    ::syscall(SYS_execve, plan.program, plan.arguments, plan.environment);
    child_fails(start, errno);
}

class Spawner {
public:
    static Spawner& of_this_process() {
        // Never destroyed, and its thread never ends: the thread's end would kill every child.
        static auto* spawner = new Spawner();
        return *spawner;
    }

    Spawned spawn(const SpawnPlan& plan) {
        std::lock_guard one_at_a_time(callers_);
        std::unique_lock lock(mutex_);
        plan_ = &plan;
        asked_.notify_one();
        answered_.wait(lock, [&] { return plan_ == nullptr; });
        return answer_;
    }

private:
    Spawner() {
        // The thread blocks every signal, so none is handled on it, and its children start
        // with all of them blocked until they are set to their defaults.
        sigset_t all;
        sigfillset(&all);
        sigset_t previous;
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread([this] { serve(); }).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    [[noreturn]] void serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            asked_.wait(lock, [&] { return plan_ != nullptr; });
            answer_ = start(*plan_);
            plan_ = nullptr;
            answered_.notify_all();
        }
    }

    Spawned start(const SpawnPlan& plan) {
        ChildStart child{&plan, ::getpid(), 0};
        // The child shares our memory and runs until it has replaced itself (CLONE_VFORK),
        // on a stack of its own.
        const pid_t pid = ::clone(child_main, stack_ + sizeof stack_, CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
        if (pid < 0) return {-1, errno};
        if (child.error_number == 0) return {pid, 0};
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {-1, child.error_number};
    }

    std::mutex callers_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::condition_variable answered_;
    const SpawnPlan* plan_ = nullptr;
    Spawned answer_;
    alignas(64) char stack_[64 * 1024];
};

}  // namespace

Spawned spawn(const SpawnPlan& plan) { return Spawner::of_this_process().spawn(plan); }

}  // namespace base
