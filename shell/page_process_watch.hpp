#pragma once
// The window outlives its page's process. When that process ends for any reason other than
// Orvane's own exit (it crashed, was killed, or went over its memory limit), the native work
// the page started is ended (its jobs asked to stop and their children stopped, which
// removes their partial files; what the page did not start, such as an update being
// unpacked, goes on), its events no longer reach the view (the bridge's page generation
// changes), and the window loads its page again, marked as reopened, so that the page says
// what happened and shows the project it showed. A page that keeps dying is not reloaded in
// a loop: the window shows a plain message with the reason and a way to quit instead.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "base/glib/owners.hpp"
#include "shell/reload_budget.hpp"

namespace shell {

class PageBridge;
class ViewReveal;

/** The query that marks a page loaded again after its process ended. */
inline constexpr const char* kReopenedQuery = "?reopened";

class PageProcessWatch {
public:
    /** Ends the native work of the page that has gone; answers whether some of it still runs. */
    using EndPageWork = std::function<bool()>;

    /** How long the reload waits for the gone page's work to end. */
    static constexpr std::chrono::milliseconds kWorkEndLimit{1500};

    /** `page_address` is the page's own address, loaded again with `kReopenedQuery`. */
    PageProcessWatch(PageBridge& bridge, ViewReveal& reveal, std::string page_address);
    ~PageProcessWatch();
    PageProcessWatch(const PageProcessWatch&) = delete;
    PageProcessWatch& operator=(const PageProcessWatch&) = delete;

    void set_end_page_work(EndPageWork end) { end_page_work_ = std::move(end); }
    /** Called when the page's process ends while Orvane is ending: nothing is to be waited for from it. */
    void set_gone_while_exiting(std::function<void()> gone) { gone_while_exiting_ = std::move(gone); }
    /** Watches the page's process of `view`, shown in `window`; `quit` ends Orvane. */
    void watch(WebKitWebView* view, GtkWindow* window, std::function<void()> quit);
    /**
     * Orvane itself is ending: its page's process ends on purpose and is not loaded again;
     * its end is still reported (`set_gone_while_exiting`). Every path that ends Orvane calls
     * this before the window goes.
     */
    void exiting();
    /** The ending was called off (the user kept the window open): the page's end reloads it again. */
    void staying();
    /** The window is gone: nothing is loaded into it any more. */
    void window_gone();

private:
    static void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_work_check(gpointer self);
    bool work_ended();
    void reload();
    void give_up(WebKitWebProcessTerminationReason reason);
    void stop_waiting();

    PageBridge& bridge_;
    ViewReveal& reveal_;
    std::string page_address_;
    EndPageWork end_page_work_;
    std::function<void()> gone_while_exiting_;
    std::function<void()> quit_;
    WebKitWebView* view_ = nullptr;
    GtkWindow* window_ = nullptr;
    base::glib::SignalConnection ended_;
    ReloadBudget budget_;
    bool exiting_ = false;
    base::glib::AttachedSource work_check_;
    std::chrono::steady_clock::time_point waiting_since_;
    GtkWidget* message_ = nullptr;
};

}  // namespace shell
