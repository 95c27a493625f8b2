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

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Read by the handler, which may run on any thread at any moment.
std::atomic<int> g_wake_fd{-1};
std::atomic<int> g_signals_seen{0};
std::atomic<bool> g_last_writes_done{false};

void set_action(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

// Only async-signal-safe calls. The first signal wakes the main loop to ask for a close. The
// second, while the last writes are still to come, wakes it again to end the close at once
// and sets an alarm, whose default action ends the process should those writes not finish
// in time. Any other gives the signal its default action and raises it again, so the
// process ends by that signal the moment the handler returns.
void on_signal(int number) {
    const int seen = g_signals_seen.fetch_add(1) + 1;
    if (seen > 2 || (seen == 2 && g_last_writes_done.load())) {
        set_action(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    if (seen == 2) ::alarm(static_cast<unsigned>(TerminationSignals::kLastWritesDeadline.count()));
    const char byte = 1;
    // A full pipe already holds a wake for the main loop; nothing else can be done here.
    if (const int fd = g_wake_fd.load(); fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> ask, std::function<void()> end_now)
    : ask_(std::move(ask)), end_now_(std::move(end_now)) {
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wake_read_ = base::UniqueFd(wake[0]);
    wake_write_ = base::UniqueFd(wake[1]);
    wake_source_ = base::glib::AttachedSource::attach(g_unix_fd_source_new(wake_read_.get(), G_IO_IN),
                                                      G_SOURCE_FUNC(on_wake), this, G_PRIORITY_DEFAULT);
    g_signals_seen = 0;
    g_last_writes_done = false;
    g_wake_fd = wake_write_.get();
    for (int number : kSignals) set_action(number, on_signal);
}

TerminationSignals::~TerminationSignals() {
    if (!wake_source_) return;
    for (int number : kSignals) set_action(number, SIG_DFL);
    g_wake_fd = -1;
    wake_source_.reset();  // before the pipe it watches, which its owners close next
}

void TerminationSignals::last_writes_done() { g_last_writes_done = true; }

bool TerminationSignals::received() { return g_signals_seen.load() > 0; }

gboolean TerminationSignals::on_wake(gint fd, GIOCondition, gpointer self) {
    char bytes[16];
    ssize_t count = 0;
    for (ssize_t got; (got = ::read(fd, bytes, sizeof bytes)) > 0;) count += got;
    auto* signals = static_cast<TerminationSignals*>(self);
    // One byte for each signal: the first asks, any later one ends the close at once.
    if (count > 0 && !signals->asked_) {
        signals->asked_ = true;
        --count;
        if (signals->ask_) signals->ask_();
    }
    if (count > 0 && signals->end_now_) signals->end_now_();
    return G_SOURCE_CONTINUE;
}

}  // namespace shell
