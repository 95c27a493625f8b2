#include "shell/close_request.hpp"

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

CloseRequest::~CloseRequest() = default;

void CloseRequest::ask(Ending ending) {
    if (waiting_ || ended_) return;
    waiting_ = true;
    user_deciding_ = false;
    if (!ask_page_(ending)) {
        finish();
        return;
    }
    bound_source_ = base::glib::AttachedSource::timeout(static_cast<guint>(bound_.count()), on_bound, this);
}

void CloseRequest::page_done() {
    if (waiting_ || user_deciding_) finish();
}

void CloseRequest::page_asks_user() {
    if (!waiting_ || ended_) return;
    waiting_ = false;
    user_deciding_ = true;
    bound_source_.reset();
}

void CloseRequest::page_gone() {
    if (waiting_ || user_deciding_) finish();
}

void CloseRequest::finish() {
    if (ended_) return;
    ended_ = true;
    waiting_ = false;
    user_deciding_ = false;
    bound_source_.reset();
    // From the main loop, never inside the call that asked: the page's pending answer (to
    // its exit command, say) goes out first.
    close_source_ = base::glib::AttachedSource::idle(
        +[](gpointer self) -> gboolean {
            auto* request = static_cast<CloseRequest*>(self);
            request->close_source_.release();
            request->close_();
            return G_SOURCE_REMOVE;
        },
        this);
}

gboolean CloseRequest::on_bound(gpointer self) {
    auto* request = static_cast<CloseRequest*>(self);
    request->bound_source_.release();
    request->finish();
    return G_SOURCE_REMOVE;
}

void CloseRequest::watch_signals() {
    if (!signals_) {
        signals_ = std::make_unique<TerminationSignals>([this]() { ask(Ending::Signal); }, [this]() { finish(); });
    }
}

}  // namespace shell
