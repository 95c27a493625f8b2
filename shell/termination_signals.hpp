#pragma once
// The termination signals: SIGTERM (kill, a session stopping), SIGINT (Ctrl+C), SIGHUP (the
// terminal that started Orvane closed; a session stopping sends it right after SIGTERM) and
// SIGQUIT. The first asks the application to close, as the window's close does, through the
// main loop. A later one ends the process promptly, whatever it is doing then:
// waiting for the page, joining the workers after the main loop returned, or anything else.
// Until the last writes of an ending are done (what the page handed over and has not
// written), a second signal ends the close at once without waiting for the page and gives
// those writes a short deadline, after which the process ends anyway; once they are done,
// or at a third signal, the process ends by that signal at once. GLib's own signal sources
// cannot do this: they are dispatched by a main loop, and once a close has begun none may
// run again.

#include <glib.h>

#include <chrono>
#include <functional>

#include "base/files/unique_fd.hpp"
#include "base/glib/owners.hpp"

namespace shell {

class TerminationSignals {
public:
    /** How long the last writes may take after a second signal before the process ends anyway. */
    static constexpr std::chrono::seconds kLastWritesDeadline{1};

    /**
     * Installs the handlers. `ask` runs on the main loop for the first signal, `end_now` for a
     * later one while the loop still runs. One at a time.
     */
    TerminationSignals(std::function<void()> ask, std::function<void()> end_now);
    /** Gives the signals their default action again. */
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    /** The ending has written what it must: from now on a second signal ends the process at once. */
    static void last_writes_done();
    /**
     * Whether a termination signal has come since the handlers were installed, also one that
     * no main loop dispatched any more (after the loop returned).
     */
    static bool received();

private:
    static gboolean on_wake(gint fd, GIOCondition, gpointer self);

    std::function<void()> ask_;
    std::function<void()> end_now_;
    bool asked_ = false;
    // The handler writes a byte to `wake_write_` for each signal; the main loop reads them.
    base::UniqueFd wake_read_;
    base::UniqueFd wake_write_;
    base::glib::AttachedSource wake_source_;
};

}  // namespace shell
