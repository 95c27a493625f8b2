#include "shell/page_bridge.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/crypto/random_token.hpp"
#include "base/glib/owners.hpp"

namespace shell {

using base::glib::GCharPtr;
using base::glib::GObjectPtr;
using base::glib::Owned;
using base::glib::SignalConnection;

extern const char* const kPageBridgeScript;  // page_bridge_script.js, generated

namespace {

// A per-run secret that only the injected script knows; messages without it are refused,
// so a frame that did not get the script (another origin, a sub-frame) cannot call commands.
// Without secure random bytes the shell cannot keep the page's commands to the page, so the
// process ends rather than run with a guessable secret.
std::string page_token() {
    auto token = base::random_token(16);
    if (!token) {
        std::fprintf(stderr, "Orvane cannot start: %s\n", token.error().c_str());
        std::exit(EXIT_FAILURE);
    }
    return std::move(*token);
}

std::string origin_of(const char* uri) {
    if (uri == nullptr) return {};
    std::string text(uri);
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string::npos) return {};
    const auto path_start = text.find('/', scheme_end + 3);
    return path_start == std::string::npos ? text : text.substr(0, path_start);
}

}  // namespace

PageBridge::PageBridge(MainQueue& queue, std::string page_origin)
    : queue_(queue), page_origin_(std::move(page_origin)), token_(page_token()) {
    script_ = kPageBridgeScript;
    const std::string marker = "@TOKEN@";
    script_.replace(script_.find(marker), marker.size(), token_);
    // An event that is not named by text is ignored.
    add_shell_command(ShellCommand::EventListen, [this](const base::Fields& args) {
        if (const auto event = args.optional_text("event"); event && *event) {
            if (listening_.insert(**event).second && listeners_changed_) listeners_changed_(**event);
        }
        return base::Result<base::Json>(nullptr);
    });
    add_shell_command(ShellCommand::EventUnlisten, [this](const base::Fields& args) {
        if (const auto event = args.optional_text("event"); event && *event) listening_.erase(**event);
        return base::Result<base::Json>(nullptr);
    });
}

PageBridge::~PageBridge() { *alive_ = false; }

void PageBridge::install(WebKitUserContentManager* manager) {
    // The base is plain ASCII of our own making (address and hexadecimal token), written as a
    // JSON string literal so that nothing in it can end the script's string.
    const std::string base_marker = "'@LOCAL_FILE_BASE@'";
    if (const auto at = script_.find(base_marker); at != std::string::npos) {
        script_.replace(at, base_marker.size(), base::dump_compact(base::Json(local_file_base_)));
    }
    const std::string allow = page_origin_ + "/*";
    const char* allow_list[] = {allow.c_str(), nullptr};
    Owned<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "orvane", nullptr);
    // Views may keep the manager after the bridge has gone; its messages then reach nothing.
    message_handler_ =
        SignalConnection(manager, "script-message-with-reply-received::orvane", G_CALLBACK(on_message), this);
}

void PageBridge::attach_view(WebKitWebView* view) {
    if (view_ == view) return;
    view_ = view;
    load_handler_ = SignalConnection(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

// A new document has no listeners until its script registers them again.
void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(self)->forget_listeners();
}

void PageBridge::detach_view(WebKitWebView* view) {
    if (view_ != view) return;
    load_handler_.disconnect();
    view_ = nullptr;
    forget_listeners();
}

// The page that listened has gone: what was started for it is not delivered to the next.
void PageBridge::forget_listeners() {
    listening_.clear();
    ++generation_;
}

void PageBridge::add_shell_command(ShellCommand command, ShellCommandHandler handler) {
    add_deferred_shell_command(command,
                               [handler = std::move(handler)](const base::Fields& args, base::Responder& responder) {
                                   responder.answer(handler(args));
                                   return base::Result<void>();
                               });
}

void PageBridge::add_deferred_shell_command(ShellCommand command, DeferredShellCommandHandler handler) {
    shell_commands_[std::string(shell_command_name(command))] = std::move(handler);
}

bool PageBridge::run_shell_command(const std::string& name, const base::Json& args, base::Responder& responder) {
    const auto found = shell_commands_.find(name);
    if (found == shell_commands_.end()) return false;
    // A handler that refuses at once leaves the responder to the bridge.
    if (auto started = found->second(base::Fields::members(args), responder); !started) {
        responder.reject(started.error());
    }
    return true;
}

bool PageBridge::page_listens(const std::string& event) const { return listening_.count(event) != 0; }

std::string PageBridge::envelope(const base::Result<base::Json>& answer) {
    base::Json reply = answer ? base::Json{{"ok", true}, {"value", *answer}}
                              : base::Json{{"ok", false}, {"error", answer.error()}};
    return base::dump_compact(reply);
}

bool PageBridge::from_app_origin() const {
    return view_ != nullptr && origin_of(webkit_web_view_get_uri(view_)) == page_origin_;
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self) {
    static_cast<PageBridge*>(self)->handle_message(value, reply);
    return TRUE;
}

namespace {

// Nesting of arrays and objects beyond this is refused (the readers of the commands recurse).
constexpr int kMaxMessageDepth = 256;

// The page's pending call: released where it was made (the main thread) once it has been
// answered, or once the queue that holds its answer is destroyed unanswered.
struct PendingReply {
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply(webkit_script_message_reply_ref(reply)), context(JSC_CONTEXT(g_object_ref(context))) {}

    Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
    GObjectPtr<JSCContext> context;
};

}  // namespace

void PageBridge::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Answers always travel through the main queue, behind any event a job posted first. The
    // responder may answer from a worker thread: the call's references are taken here and
    // released only by the posted work, which the queue keeps on the main thread.
    auto* pending = new PendingReply(reply, jsc_value_get_context(value));
    auto alive = alive_;
    base::Responder responder([this, alive, pending](base::Result<base::Json> answer) {
        queue_.post([this, alive, call = std::shared_ptr<PendingReply>(pending), text = envelope(answer)]() {
            GObjectPtr<JSCValue> result(jsc_value_new_string(call->context.get(), text.c_str()));
            webkit_script_message_reply_return_value(call->reply.get(), result.get());
            if (*alive && reply_observer_) reply_observer_();
        });
    });

    if (!jsc_value_is_string(value)) {
        responder.reject("The shell refused a message that was not text.");
        return;
    }
    GCharPtr text(jsc_value_to_string(value));
    auto message = base::parse_json(text.get(), base::ByteOrderMark::Refuse, kMaxMessageDepth);
    // Too deep to be read, so neither its sender nor its command can be told: refused for
    // what it is.
    if (!message && base::json_nesting_depth(text.get()) > kMaxMessageDepth) {
        responder.reject("The shell refused a message nested more than " + std::to_string(kMaxMessageDepth) +
                         " levels deep.");
        return;
    }
    if (!message || !message->is_object() || !message->contains("token") || (*message)["token"] != token_) {
        responder.reject("The shell refused a message from outside the application's page.");
        return;
    }
    if (!from_app_origin()) {
        responder.reject("The shell refused a message from outside the application's page.");
        return;
    }
    if (message_observer_) message_observer_();
    const base::Json& command_value = (*message)["command"];
    if (!command_value.is_string()) {
        responder.reject("The shell refused a message without a command name.");
        return;
    }
    const std::string command = command_value.get<std::string>();
    const base::Json args = message->contains("args") ? (*message)["args"] : base::Json::object();

    if (run_shell_command(command, args, responder)) return;
    if (command.rfind("plugin:", 0) != 0 && commands_ && commands_(command, args, responder)) return;
    responder.reject("Command " + command + " not found");
}

void PageBridge::emit_to_page(std::uint64_t generation, const std::string& event, const base::Json& payload) {
    if (generation == generation_) emit(event, payload);
}

void PageBridge::emit(const std::string& event, const base::Json& payload) {
    if (view_ == nullptr) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "event", "s", event.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", base::dump_compact(payload).c_str());
    webkit_web_view_call_async_javascript_function(
        view_, "return window.__orvaneDeliver ? window.__orvaneDeliver(event, payload) : false;", -1,
        g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace shell
