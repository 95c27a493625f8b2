#pragma once
// SIGTERM and SIGINT. The first asks the application to close, as the window's close does,
// through the main loop; any later one ends the process at once, whatever it is doing then:
// waiting for the page, joining the workers after the main loop returned, or anything else.
// GLib's own signal sources cannot do the second part: they are dispatched by a main loop,
// and once a close has begun none may run again.

#include <glib.h>

#include <functional>

namespace shell {

class TerminationSignals {
public:
    /** Installs the handlers; `ask` runs on the main loop for the first signal. One at a time. */
    explicit TerminationSignals(std::function<void()> ask);
    /** Gives both signals their default action again. */
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static gboolean on_wake(gint fd, GIOCondition, gpointer self);

    std::function<void()> ask_;
    int wake_[2] = {-1, -1};
    guint wake_source_ = 0;
};

}  // namespace shell
