#include "shell/view_reveal.hpp"

#include <gtk/gtk.h>

namespace shell {

using base::glib::GObjectPtr;

ViewReveal::ViewReveal(std::chrono::milliseconds grace) : grace_(grace) { g_weak_ref_init(&view_, nullptr); }

ViewReveal::~ViewReveal() {
    release();
    g_weak_ref_clear(&view_);
}

void ViewReveal::hold(WebKitWebView* view) {
    release();
    g_weak_ref_set(&view_, view);
    gtk_widget_hide(GTK_WIDGET(view));
    signals_.connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    signals_.connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    signals_.connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), this);
    held_ = true;
    // A page that has loaded already gets its grace now; one still to load (its load may not
    // have started yet) gets it when its load ends.
    if (!webkit_web_view_is_loading(view) && webkit_web_view_get_estimated_load_progress(view) >= 1.0) start_grace();
}

void ViewReveal::reveal() {
    if (!holding()) return;
    GObjectPtr<GtkWidget> view(static_cast<GtkWidget*>(g_weak_ref_get(&view_)));
    release();
    if (view == nullptr) return;
    gtk_widget_show(view.get());
    // The window gave its focus to no one while the view was hidden.
    gtk_widget_grab_focus(view.get());
}

void ViewReveal::release() {
    stop_grace();
    signals_.clear();
    held_ = false;
    g_weak_ref_set(&view_, nullptr);
}

void ViewReveal::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* reveal = static_cast<ViewReveal*>(self);
    if (event == WEBKIT_LOAD_STARTED) reveal->stop_grace();
    if (event == WEBKIT_LOAD_FINISHED) reveal->start_grace();
}

gboolean ViewReveal::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    static_cast<ViewReveal*>(self)->reveal();
    return FALSE;  // the view shows its own error page
}

void ViewReveal::on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<ViewReveal*>(self)->reveal();
}

void ViewReveal::start_grace() {
    stop_grace();
    grace_source_ = base::glib::AttachedSource::timeout(static_cast<guint>(grace_.count()), +[](gpointer self) -> gboolean {
        auto* reveal = static_cast<ViewReveal*>(self);
        reveal->grace_source_.release();
        reveal->reveal();
        return G_SOURCE_REMOVE;
    }, this);
}

void ViewReveal::stop_grace() {
    grace_source_.reset();
}

}  // namespace shell
