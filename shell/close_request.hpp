#pragma once
// Ending on purpose without losing what the page holds. However the application is asked to
// end (the window manager's close, the page's own exit or restart, SIGTERM or SIGINT), the
// page is first asked to commit the field being typed into and store every pending save;
// the application ends once the page answers that it is done, or after a short bound, so a
// page that never answers does not keep the window open. GTK-free: the caller says how the
// page is asked and how the application ends.

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/glib/owners.hpp"
#include "shell/termination_signals.hpp"

namespace shell {

/**
 * The event that asks the page to store everything it holds. Payload {"ending": …}: "window"
 * (the window's close), "page" (the page's own exit or restart) or "signal" (SIGTERM,
 * SIGINT), where nobody is there to be asked about an edit that cannot be written.
 */
inline constexpr const char* kCloseRequestEvent = "shell://close-requested";

/** What asked the application to end. */
enum class Ending { Window, Page, Signal };

/** The `ending` member of the close request's payload. */
const char* ending_name(Ending ending);
/** How long a page has to answer before the application ends anyway. */
inline constexpr std::chrono::milliseconds kCloseAnswerBound{3000};

class CloseRequest {
public:
    /**
     * `ask_page` sends the request and answers whether the page listens for it (a page that
     * does not is not waited for); `close` ends the application, called once, from the main
     * loop.
     */
    CloseRequest(std::function<bool(Ending)> ask_page, std::function<void()> close,
                 std::chrono::milliseconds bound = kCloseAnswerBound);
    ~CloseRequest();
    CloseRequest(const CloseRequest&) = delete;
    CloseRequest& operator=(const CloseRequest&) = delete;

    /** Starts ending; while the page is being waited for, asking again changes nothing. */
    void ask(Ending ending);
    /**
     * The page's answer: everything it held is stored, or the user, asked about what could
     * not be, chose to close.
     */
    void page_done();
    /**
     * The page asks the user whether to close with an edit it could not write: no bound runs
     * while the user decides. A later ask asks the page again; its answer still ends.
     */
    void page_asks_user();
    /** The page's process has ended: it answers nothing any more, so it is not waited for. */
    void page_gone();
    /**
     * SIGTERM and SIGINT ask too; a second signal ends without waiting for the page, and the
     * process promptly, at any moment (shell/termination_signals.hpp).
     */
    void watch_signals();

private:
    void finish();
    static gboolean on_bound(gpointer self);

    std::function<bool(Ending)> ask_page_;
    std::function<void()> close_;
    std::chrono::milliseconds bound_;
    base::glib::AttachedSource bound_source_;
    base::glib::AttachedSource close_source_;
    std::unique_ptr<TerminationSignals> signals_;
    bool waiting_ = false;
    bool user_deciding_ = false;
    bool ended_ = false;
};

}  // namespace shell
