#pragma once
// The page bridge: the document-start script that defines the page's shell object, the
// message channel through which the page calls commands (answered with an envelope
// {ok, value} or {ok: false, error}), and event delivery to the page.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/glib/owners.hpp"
#include "base/json.hpp"
#include "base/json_fields.hpp"
#include "base/responder.hpp"
#include "base/result.hpp"
#include "shell/main_queue.hpp"
#include "shell/shell_command_names.hpp"

namespace shell {

/** Handles one command; returns false when the name is not known. */
using CommandHandler = std::function<bool(const std::string& name, const base::Json& args, base::Responder& responder)>;

/**
 * A shell command that answers at once: its value, or the error text the page's call rejects
 * with. Its arguments are read as a record's ("missing field `x`"); a value that is no object
 * has no members.
 */
using ShellCommandHandler = std::function<base::Result<base::Json>(const base::Fields& args)>;
/**
 * A shell command that answers later (a dialog): it takes the responder over and answers
 * through it, or returns an error, which the bridge answers at once instead.
 */
using DeferredShellCommandHandler =
    std::function<base::Result<void>(const base::Fields& args, base::Responder& responder)>;

class PageBridge {
public:
    PageBridge(MainQueue& queue, std::string page_origin);
    ~PageBridge();

    /**
     * The base of local-file addresses ("http://127.0.0.1:<port>/<token>"), given to the page
     * script so that it builds addresses synchronously; set before `install`.
     */
    void set_local_file_base(std::string base) { local_file_base_ = std::move(base); }

    /** Installs the script and the message channel into a view's content manager. */
    void install(WebKitUserContentManager* manager);
    /** The view whose page receives events (the window "main"). */
    void attach_view(WebKitWebView* view);
    void detach_view(WebKitWebView* view);

    /** The application's commands; names beginning with "plugin:" go to shell commands. */
    void set_command_handler(CommandHandler handler) { commands_ = std::move(handler); }
    /** Adds one of the shell's commands, answered from the handler's result. */
    void add_shell_command(ShellCommand command, ShellCommandHandler handler);
    /** Adds one of the shell's commands that answers through its responder. */
    void add_deferred_shell_command(ShellCommand command, DeferredShellCommandHandler handler);
    /**
     * Runs the shell command `name` when there is one (the responder is then answered, now
     * or later); answers whether there was.
     */
    bool run_shell_command(const std::string& name, const base::Json& args, base::Responder& responder);

    /** Sends an event to the page's listeners; from the main thread. */
    void emit(const std::string& event, const base::Json& payload);
    /**
     * Which page the view shows: a new number once its page's process has gone and each time
     * a new document commits, so work started for one page can tell it is no longer shown.
     */
    std::uint64_t generation() const { return generation_; }
    /** Sends an event only while the page of `generation` is the one shown; from the main thread. */
    void emit_to_page(std::uint64_t generation, const std::string& event, const base::Json& payload);
    /** Whether the page has at least one listener for `event`. */
    bool page_listens(const std::string& event) const;
    /** Called on the main thread each time an answer has been handed back to the page. */
    void on_reply(std::function<void()> observer) { reply_observer_ = std::move(observer); }
    /** Called on the main thread for each message of the application's own page, before it is handled. */
    void on_page_message(std::function<void()> observer) { message_observer_ = std::move(observer); }
    /** Called when the page starts or stops listening to an event. */
    void on_listeners_changed(std::function<void(const std::string& event)> callback) {
        listeners_changed_ = std::move(callback);
    }

    /** Answers the page's call: envelope JSON text. */
    static std::string envelope(const base::Result<base::Json>& answer);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
    bool from_app_origin() const;
    void forget_listeners();

    MainQueue& queue_;
    std::string page_origin_;
    std::string token_;
    std::string script_;
    std::string local_file_base_;
    CommandHandler commands_;
    std::map<std::string, DeferredShellCommandHandler, std::less<>> shell_commands_;
    WebKitWebView* view_ = nullptr;
    base::glib::SignalConnection message_handler_;
    base::glib::SignalConnection load_handler_;
    std::set<std::string> listening_;
    std::uint64_t generation_ = 0;
    std::function<void(const std::string&)> listeners_changed_;
    std::function<void()> reply_observer_;
    std::function<void()> message_observer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell
