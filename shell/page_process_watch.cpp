#include "shell/page_process_watch.hpp"

#include <iterator>
#include <utility>

#include "shell/page_bridge.hpp"
#include "shell/view_reveal.hpp"

namespace shell {

namespace {

constexpr guint kWorkCheckMilliseconds = 20;

// Which end of the page the message speaks of: the one after the budget's reloads.
constexpr const char* kOrdinals[] = {"first", "second", "third",   "fourth", "fifth",
                                     "sixth", "seventh", "eighth", "ninth",  "tenth"};
constexpr std::size_t kRefusedEnd = ReloadBudget::kReloads + 1;
static_assert(kRefusedEnd <= std::size(kOrdinals), "the message has a word for the end it refuses");
static_assert(ReloadBudget::kWindow == std::chrono::minutes(1), "the message says \"within a minute\"");

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "its process crashed or was killed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "its process used more memory than it may";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: break;
    }
    return "its process was ended";
}

}  // namespace

PageProcessWatch::PageProcessWatch(PageBridge& bridge, ViewReveal& reveal, std::string page_address)
    : bridge_(bridge), reveal_(reveal), page_address_(std::move(page_address)) {}

PageProcessWatch::~PageProcessWatch() {
    window_gone();
    ended_.disconnect();
}

void PageProcessWatch::watch(WebKitWebView* view, GtkWindow* window, std::function<void()> quit) {
    view_ = view;
    window_ = window;
    quit_ = std::move(quit);
    ended_ = base::glib::SignalConnection(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), this);
}

void PageProcessWatch::exiting() {
    exiting_ = true;
    stop_waiting();
    if (message_ != nullptr) gtk_widget_destroy(message_);  // its weak pointer clears `message_`
}

void PageProcessWatch::staying() { exiting_ = false; }

void PageProcessWatch::window_gone() {
    exiting();
    view_ = nullptr;
    window_ = nullptr;
}

void PageProcessWatch::on_web_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* watch = static_cast<PageProcessWatch*>(self);
    if (watch->exiting_) {
        // A Ctrl+C or a logout signals the page's process with Orvane's: it will not answer.
        if (watch->gone_while_exiting_) watch->gone_while_exiting_();
        return;
    }
    if (watch->view_ == nullptr || watch->work_check_) return;
    // Nothing the gone page's work still sends (its events, its answers) reaches the view.
    watch->bridge_.detach_view(watch->view_);
    if (!watch->budget_.allow(std::chrono::steady_clock::now())) {
        watch->give_up(reason);
        return;
    }
    watch->waiting_since_ = std::chrono::steady_clock::now();
    if (watch->work_ended()) {
        watch->reload();
        return;
    }
    watch->work_check_ = base::glib::AttachedSource::timeout(kWorkCheckMilliseconds, on_work_check, watch);
}

// Each check ends the work again, so a job that started its next tool on its way out ends
// too. Work that outlasts the limit (a checksum of a model file) no longer holds the page.
bool PageProcessWatch::work_ended() {
    const bool running = end_page_work_ && end_page_work_();
    return !running || std::chrono::steady_clock::now() - waiting_since_ >= kWorkEndLimit;
}

gboolean PageProcessWatch::on_work_check(gpointer self) {
    auto* watch = static_cast<PageProcessWatch*>(self);
    if (!watch->work_ended()) return G_SOURCE_CONTINUE;
    watch->work_check_.release();
    watch->reload();
    return G_SOURCE_REMOVE;
}

void PageProcessWatch::reload() {
    if (view_ == nullptr) return;
    bridge_.attach_view(view_);
    // As at start, the view shows again once the new page has drawn its first screen.
    reveal_.hold(view_);
    webkit_web_view_load_uri(view_, (page_address_ + kReopenedQuery).c_str());
}

void PageProcessWatch::give_up(WebKitWebProcessTerminationReason reason) {
    GtkWidget* message = gtk_message_dialog_new(window_, GTK_DIALOG_MODAL,
                                                GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                                "Orvane's window keeps stopping");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(message),
        "Its page stopped unexpectedly again (%s), the %s time within a minute, so Orvane did not "
        "reopen it. What you saved is in your project folders: quit Orvane and open it again.",
        reason_text(reason), kOrdinals[kRefusedEnd - 1]);
    gtk_window_set_title(GTK_WINDOW(message), "Orvane stopped");
    gtk_dialog_add_button(GTK_DIALOG(message), "Quit Orvane", GTK_RESPONSE_CLOSE);
    // Any answer, closing the message included, quits.
    g_signal_connect(message, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer self) {
                         auto* watch = static_cast<PageProcessWatch*>(self);
                         if (watch->quit_) watch->quit_();
                     }),
                     this);
    message_ = message;
    g_object_add_weak_pointer(G_OBJECT(message), reinterpret_cast<gpointer*>(&message_));
    gtk_widget_show_all(message);
}

void PageProcessWatch::stop_waiting() {
    work_check_.reset();
}

}  // namespace shell
