#include "shell/close_request.hpp"

#include <utility>

namespace shell {

namespace {

bool from_the_page(EndingCause cause) { return cause == EndingCause::PageExit || cause == EndingCause::PageRestart; }

}  // namespace

const char* ending_name(EndingCause cause) {
    switch (cause) {
        case EndingCause::Window: return "window";
        case EndingCause::PageExit:
        case EndingCause::PageRestart: return "page";
        case EndingCause::Signal: break;
    }
    return "signal";
}

CloseRequest::CloseRequest(CloseSteps steps, std::chrono::milliseconds bound) : steps_(std::move(steps)), bound_(bound) {}

CloseRequest::~CloseRequest() = default;

void CloseRequest::ask(Ending ending) {
    switch (phase_) {
        case ClosePhase::Idle:
        case ClosePhase::UserDeciding:
            ending_ = ending;
            ask_page();
            return;
        case ClosePhase::AskingPage:
            if (ending.cause == EndingCause::Signal && ending_.cause != EndingCause::Signal) {
                // The page was asked as if someone could answer its question: it is asked
                // again, so that it answers without one.
                ending_ = ending;
                ask_page();
            } else if (ending.cause == EndingCause::Window && from_the_page(ending_.cause)) {
                // The user closed the window: it ends with success and no restart.
                ending_ = ending;
            }
            return;
        case ClosePhase::Ending: return;
    }
}

void CloseRequest::ask_page() {
    phase_ = ClosePhase::AskingPage;
    bound_source_.reset();
    if (!steps_.ask_page(ending_.cause)) {
        finish();
        return;
    }
    bound_source_ = base::glib::AttachedSource::timeout(static_cast<guint>(bound_.count()), on_bound, this);
}

void CloseRequest::page_done() {
    if (phase_ == ClosePhase::AskingPage || phase_ == ClosePhase::UserDeciding) finish();
}

void CloseRequest::page_asks_user() {
    // A signal asks nobody: its bound goes on.
    if (phase_ != ClosePhase::AskingPage || ending_.cause == EndingCause::Signal) return;
    phase_ = ClosePhase::UserDeciding;
    bound_source_.reset();
}

void CloseRequest::called_off() {
    if (phase_ != ClosePhase::AskingPage && phase_ != ClosePhase::UserDeciding) return;
    if (ending_.cause == EndingCause::Signal) return;
    phase_ = ClosePhase::Idle;
    ending_ = Ending{};
    bound_source_.reset();
    if (steps_.called_off) steps_.called_off();
}

void CloseRequest::page_gone() {
    if (phase_ == ClosePhase::AskingPage || phase_ == ClosePhase::UserDeciding) finish();
}

void CloseRequest::finish() {
    if (phase_ == ClosePhase::Ending) return;
    phase_ = ClosePhase::Ending;
    bound_source_.reset();
    // From the main loop, never inside the call that asked: the page's pending answer (to
    // its exit command, say) goes out first.
    close_source_ = base::glib::AttachedSource::idle(
        +[](gpointer self) -> gboolean {
            auto* request = static_cast<CloseRequest*>(self);
            request->close_source_.release();
            request->steps_.close();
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
    if (signals_) return;
    signals_ = std::make_unique<TerminationSignals>([this]() { ask(Ending{EndingCause::Signal}); },
                                                    [this]() {
                                                        // However the close stood, a signal ends it now.
                                                        ending_ = Ending{EndingCause::Signal};
                                                        finish();
                                                    });
}

}  // namespace shell
