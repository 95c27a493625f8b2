#include "shell/termination_signals.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace shell {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Read by the handler, which may run on any thread at any moment.
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_asked{false};

void set_action(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

// Only async-signal-safe calls: the first signal wakes the main loop; a later one gives the
// signal its default action and raises it again, so the process ends by that signal the
// moment the handler returns.
void on_signal(int number) {
    if (g_asked.exchange(true)) {
        set_action(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    const char byte = 1;
    if (const int fd = g_wake_fd.load(); fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> ask) : ask_(std::move(ask)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        return;
    }
    wake_source_ = g_unix_fd_add(wake_[0], G_IO_IN, on_wake, this);
    g_asked = false;
    g_wake_fd = wake_[1];
    for (int number : kSignals) set_action(number, on_signal);
}

TerminationSignals::~TerminationSignals() {
    if (wake_source_ == 0) return;
    for (int number : kSignals) set_action(number, SIG_DFL);
    g_wake_fd = -1;
    g_source_remove(wake_source_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

gboolean TerminationSignals::on_wake(gint fd, GIOCondition, gpointer self) {
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
    auto* signals = static_cast<TerminationSignals*>(self);
    if (signals->ask_) signals->ask_();
    return G_SOURCE_CONTINUE;
}

}  // namespace shell
