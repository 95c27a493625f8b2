#pragma once
// The page's view is kept hidden in its window until its page has started. The page sends
// its first message once its first screen has rendered, so the first frame the window draws
// of the view is that screen. Drawn earlier, the empty page costs the main thread a whole
// frame while the page starts, and the page's first messages wait behind that frame. A page
// that sends no message (the start-up failure page) is shown once its load has ended and a
// short grace has passed; a load that fails, or a web process that ends, shows it at once.

#include <webkit2/webkit2.h>

#include <chrono>

#include "base/glib/owners.hpp"

namespace shell {

class ViewReveal {
public:
    static constexpr std::chrono::milliseconds kGrace{1000};

    explicit ViewReveal(std::chrono::milliseconds grace = kGrace);
    ~ViewReveal();
    ViewReveal(const ViewReveal&) = delete;
    ViewReveal& operator=(const ViewReveal&) = delete;

    /** Hides `view`, shown in its window already, until `reveal`. */
    void hold(WebKitWebView* view);
    /** Shows the held view and gives it the keyboard focus; does nothing once it is shown. */
    void reveal();
    /** Forgets the held view without showing it: its window is going. */
    void release();
    bool holding() const { return held_; }

private:
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
    static void on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    void start_grace();
    void stop_grace();

    std::chrono::milliseconds grace_;
    GWeakRef view_;
    base::glib::SignalConnections signals_;
    bool held_ = false;
    base::glib::AttachedSource grace_source_;
};

}  // namespace shell
