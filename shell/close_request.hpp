#pragma once
// Ending on purpose without losing what the page holds. However the application is asked to
// end (the window manager's close, the page's own exit or restart, a termination signal),
// the page is first asked to commit the field being typed into and store every pending
// save; the application ends once the page answers that it is done, or after a short bound,
// so a page that never answers does not keep the window open. One state says where a close
// stands, and one record what it ends for, so nothing an ending that was called off asked
// for (a restart, an exit code) outlives it. GTK-free: the caller says how the page is
// asked and how the application ends.

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/glib/owners.hpp"
#include "shell/termination_signals.hpp"

namespace shell {

/**
 * The event that asks the page to store everything it holds. Payload {"ending": …}: "window"
 * (the window's close), "page" (the page's own exit or restart) or "signal" (a termination
 * signal), where nobody is there to be asked about an edit that cannot be written.
 */
inline constexpr const char* kCloseRequestEvent = "shell://close-requested";

/** What asked the application to end. */
enum class EndingCause { Window, PageExit, PageRestart, Signal };

/** What an ending is for: how the process goes on once the application has ended. */
struct Ending {
    EndingCause cause = EndingCause::Window;
    /** The status the page's exit asked for; every other ending ends with success. */
    int exit_code = 0;
};

/** The `ending` member of the close request's payload. */
const char* ending_name(EndingCause cause);
/** How long a page has to answer before the application ends anyway. */
inline constexpr std::chrono::milliseconds kCloseAnswerBound{3000};

/** Where a close stands. */
enum class ClosePhase {
    /** Nothing asks the application to end (or the user kept the window open). */
    Idle,
    /** The page is storing what it holds; the bound runs. */
    AskingPage,
    /** The page asks the user about an edit it could not write; no bound runs. */
    UserDeciding,
    /** The close is decided: the application ends. */
    Ending,
};

/** How a close reaches the page and the application. */
struct CloseSteps {
    /** Sends the request; answers whether the page listens for it (one that does not is not waited for). */
    std::function<bool(EndingCause)> ask_page;
    /** The user kept the window open: the page and its process are the user's again. */
    std::function<void()> called_off;
    /** Ends the application; called once, from the main loop. */
    std::function<void()> close;
};

class CloseRequest {
public:
    explicit CloseRequest(CloseSteps steps, std::chrono::milliseconds bound = kCloseAnswerBound);
    ~CloseRequest();
    CloseRequest(const CloseRequest&) = delete;
    CloseRequest& operator=(const CloseRequest&) = delete;

    /**
     * Starts ending. While the page is being waited for, a signal takes over (the page is
     * asked again, as nobody can be asked now) and a window's close takes over from the
     * page's own exit or restart; anything else changes nothing. While the user decides, a
     * later ending asks the page again and is what the close then ends for.
     */
    void ask(Ending ending);
    /**
     * The page's answer: everything it held is stored, or the user, asked about what could
     * not be, chose to close.
     */
    void page_done();
    /** The page asks the user whether to close with an edit it could not write: no bound runs while the user decides. */
    void page_asks_user();
    /**
     * The user chose to keep the window open: the close ends here, and what it was for (a
     * restart, an exit code) with it. A signal's close cannot be called off.
     */
    void called_off();
    /** The page's process has ended: it answers nothing any more, so it is not waited for. */
    void page_gone();
    /**
     * Termination signals ask too; a second signal ends without waiting for the page, and the
     * process promptly, at any moment (shell/termination_signals.hpp).
     */
    void watch_signals();

    ClosePhase phase() const { return phase_; }
    /** What the close ends for; meaningful while the phase is not Idle. */
    const Ending& ending() const { return ending_; }

private:
    void ask_page();
    void finish();
    static gboolean on_bound(gpointer self);

    CloseSteps steps_;
    std::chrono::milliseconds bound_;
    base::glib::AttachedSource bound_source_;
    base::glib::AttachedSource close_source_;
    std::unique_ptr<TerminationSignals> signals_;
    ClosePhase phase_ = ClosePhase::Idle;
    Ending ending_;
};

}  // namespace shell
