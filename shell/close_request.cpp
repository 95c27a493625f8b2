#include "shell/close_request.hpp"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace shell {

const char* ending_name(Ending ending) {
    switch (ending) {
        case Ending::Window: return "window";
        case Ending::Page: return "page";
        case Ending::Signal: break;
    }
    return "signal";
}

CloseRequest::CloseRequest(std::function<bool(Ending)> ask_page, std::function<void()> close,
                           std::chrono::milliseconds bound)
    : ask_page_(std::move(ask_page)), close_(std::move(close)), bound_(bound) {}

CloseRequest::~CloseRequest() {
    if (bound_source_ != 0) g_source_remove(bound_source_);
    if (close_source_ != 0) g_source_remove(close_source_);
    for (guint source : signal_sources_) {
        if (source != 0) g_source_remove(source);
    }
}

void CloseRequest::ask(Ending ending) {
    if (waiting_ || ended_) return;
    waiting_ = true;
    user_deciding_ = false;
    if (!ask_page_(ending)) {
        finish();
        return;
    }
    bound_source_ = g_timeout_add(static_cast<guint>(bound_.count()), on_bound, this);
}

void CloseRequest::page_done() {
    if (waiting_ || user_deciding_) finish();
}

void CloseRequest::page_asks_user() {
    if (!waiting_ || ended_) return;
    waiting_ = false;
    user_deciding_ = true;
    if (bound_source_ != 0) g_source_remove(std::exchange(bound_source_, 0));
}

void CloseRequest::page_gone() {
    if (waiting_ || user_deciding_) finish();
}

void CloseRequest::finish() {
    if (ended_) return;
    ended_ = true;
    waiting_ = false;
    user_deciding_ = false;
    if (bound_source_ != 0) {
        g_source_remove(bound_source_);
        bound_source_ = 0;
    }
    // From the main loop, never inside the call that asked: the page's pending answer (to
    // its exit command, say) goes out first.
    close_source_ = g_idle_add(
        +[](gpointer self) -> gboolean {
            auto* request = static_cast<CloseRequest*>(self);
            request->close_source_ = 0;
            request->close_();
            return G_SOURCE_REMOVE;
        },
        this);
}

gboolean CloseRequest::on_bound(gpointer self) {
    auto* request = static_cast<CloseRequest*>(self);
    request->bound_source_ = 0;
    request->finish();
    return G_SOURCE_REMOVE;
}

gboolean CloseRequest::on_signal(gpointer self) {
    auto* request = static_cast<CloseRequest*>(self);
    if (request->waiting_) {
        request->finish();
    } else {
        request->ask(Ending::Signal);
    }
    return G_SOURCE_CONTINUE;
}

void CloseRequest::watch_signals() {
    if (signal_sources_[0] != 0) return;
    signal_sources_[0] = g_unix_signal_add(SIGTERM, on_signal, this);
    signal_sources_[1] = g_unix_signal_add(SIGINT, on_signal, this);
}

}  // namespace shell
