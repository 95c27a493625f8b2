#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "base/application_version.hpp"
#include "base/glib/owners.hpp"
#include "base/process/descriptor_limit.hpp"
#include "shell/acceleration_policy.hpp"
#include "shell/appearance.hpp"
#include "shell/close_request.hpp"
#include "shell/desktop_session.hpp"
#include "shell/dialogs.hpp"
#include "shell/display_loss.hpp"
#include "shell/held_events.hpp"
#include "shell/main_queue.hpp"
#include "shell/media_server.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/page_process_watch.hpp"
#include "shell/page_scheme.hpp"
#include "shell/relaunch.hpp"
#include "shell/script_engine_warmup.hpp"
#include "shell/shell_app_handle.hpp"
#include "shell/shell_commands.hpp"
#include "shell/updater_commands.hpp"
#include "shell/view_reveal.hpp"
#include "shell/webview_storage.hpp"

namespace shell {

using base::glib::GCharPtr;
using base::glib::GObjectPtr;

namespace fs = std::filesystem;

void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    _exit(101);
}

namespace {

using ApplicationInfoPtr = base::glib::Owned<WebKitApplicationInfo, webkit_application_info_unref>;

// Whether a view is the user's or one a WebDriver client asked for and controls.
enum class ViewControl { User, Automation };

}  // namespace

// The handlers connected raw in this file (the application, web context, automation session,
// views and main window) take the State, which the Shell holds until its main loop has ended:
// no signal of theirs reaches it after it has gone, so none is disconnected.
struct Shell::State {
    explicit State(ui::ApplicationContext value)
        : context(value),
          origin(std::string(context.page_scheme) + "://" + std::string(context.page_host)),
          bridge(queue, origin),
          app_handle(queue, bridge),
          held_events([this](const std::string& event) { return bridge.page_listens(event); },
                      [this](const std::string& event, const base::Json& payload) { bridge.emit(event, payload); }),
          page_watch(bridge, view_reveal, origin + "/" + std::string(context.window.page)),
          file_drops([this](std::vector<fs::path> paths) { dropped(std::move(paths)); }) {
        bridge.on_listeners_changed([this](const std::string& event) { held_events.listener_added(event); });
        bridge.on_page_message([this]() { view_reveal.reveal(); });
        page_watch.set_gone_while_exiting([this]() { closing.page_gone(); });
    }

    bool ask_page_to_close(EndingCause cause) {
        // The page's process ends with the application from here on: it is not loaded again
        // unless the close is called off.
        page_watch.exiting();
        if (main_view == nullptr || !bridge.page_listens(kCloseRequestEvent)) return false;
        bridge.emit(kCloseRequestEvent, base::Json{{"ending", ending_name(cause)}});
        return true;
    }

    ui::ApplicationContext context;
    std::string origin;
    MainQueue queue;
    PageBridge bridge;
    ShellAppHandle app_handle;
    SetupStep setup;
    LastWrites last_writes;
    ExitStep exit_step;
    UrlHandler url_handler;
    std::vector<std::string> early_urls;
    HeldEvents held_events;
    ViewReveal view_reveal;
    PageProcessWatch page_watch;
    // Chosen from the machine's renderer before GTK starts.
    AccelerationPolicy acceleration = AccelerationPolicy::WebKitDefault;
    FileScope scope;
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<MediaServer> media;
    FileDropInterceptor file_drops;
    CloseRequest closing{CloseSteps{
        [this](EndingCause cause) { return ask_page_to_close(cause); },
        [this]() { page_watch.staying(); },
        [this]() { close_now(); },
    }};
    std::unique_ptr<DropChain> drop_chain;
    // Its workers post to the queue and emit through the bridge: it ends before both.
    std::unique_ptr<updater::Service> updater;
    fs::path launch;
    bool automation = false;
    bool started = false;
    GObjectPtr<GtkApplication> application;
    GObjectPtr<WebKitWebContext> web_context;
    GObjectPtr<WebKitUserContentManager> content_manager;
    // Both belong to GTK once the window is built, and are null again when it is destroyed.
    GtkWindow* main_window = nullptr;
    WebKitWebView* main_view = nullptr;
    // The page's view, created and loading before the application registers on the bus.
    GObjectPtr<WebKitWebView> early_view;
    Shell* owner = nullptr;

    void prepare_page();
    void build_web_context();
    void install_bridge();
    void start_loading_early();
    WebKitWebView* new_view(ViewControl control);
    GtkWindow* build_main_window(WebKitWebView* view);
    void start();
    void deliver_url(const std::string& url);
    void add_services();
    void dropped(std::vector<fs::path> paths);
    void close_now();
    void write_last();
    [[noreturn]] void start_again();

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_window_destroy(GtkWidget*, gpointer self);
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_session_ending(GtkApplication*, gpointer self);
    static gint on_handle_local_options(GApplication*, GVariantDict* options, gpointer self);
    static void on_activate(GApplication* activated, gpointer self);
    static void on_open(GApplication* application, GFile** files, gint count, const gchar*, gpointer self);
};

// Everything the page needs before a view may load it: the services behind its shell
// commands (the page script carries the media server's address), the web context and the
// bridge in the views' content manager.
void Shell::State::prepare_page() {
    if (web_context != nullptr) return;
    add_services();
    build_web_context();
    install_bridge();
}

void Shell::State::add_services() {
    // Without the server the page still runs; its media elements just have no address.
    auto server = MediaServer::start();
    if (server) {
        media = std::move(*server);
        bridge.set_local_file_base(media->base_address());
    } else {
        std::fprintf(stderr, "The local media server could not start: %s\n", server.error().c_str());
    }

    const char* script = std::getenv("ORVANE_DIALOG_SCRIPT");
    if (automation && script != nullptr && script[0] != '\0') {
        dialogs = scripted_dialogs(script);
    } else {
        dialogs = native_dialogs([this]() { return main_window; });
    }
    add_dialog_commands(bridge, *dialogs, scope);
    add_text_file_commands(bridge, scope);
    add_process_commands(bridge, ProcessControl{
                                     [this](int code) { closing.ask(Ending{EndingCause::PageExit, code}); },
                                     [this]() { closing.ask(Ending{EndingCause::PageRestart}); },
                                     [this]() { closing.page_done(); },
                                     [this]() { closing.page_asks_user(); },
                                     [this]() { closing.called_off(); },
                                 });
    updater = make_updater(context, queue, bridge);
    add_updater_commands(bridge, *updater);
}

void Shell::State::dropped(std::vector<fs::path> paths) {
    base::Json list = base::Json::array();
    for (const fs::path& path : paths) {
        scope.allow_file(path);
        list.push_back(path.native());
    }
    bridge.emit(kDropEvent, base::Json{{"type", "drop"}, {"paths", list}});
}

// Closing the window ends the event loop.
void Shell::State::close_now() {
    page_watch.exiting();
    if (main_window != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(main_window));
    } else if (application != nullptr) {
        g_application_quit(G_APPLICATION(application.get()));
    }
}

void Shell::State::write_last() {
    if (last_writes) last_writes();
}

void Shell::State::start_again() {
    // The new process must become the primary instance: the bus name is given up once
    // everything the application holds has gone, then this process is replaced.
    GObjectPtr<GDBusConnection> bus = connection_holding_name(G_APPLICATION(application.get()));
    drop_chain.reset();
    media.reset();
    content_manager.reset();
    web_context.reset();
    application.reset();
    if (bus != nullptr) release_bus_name(bus.get(), std::string(context.identity.identifier));
    // A copy that a WebDriver client controls comes back controllable, so the client can open
    // a session on the new process (the web engine's inspector address is in the environment,
    // which the new process keeps).
    exec_application(launch, automation ? std::vector<std::string>{"--automation"} : std::vector<std::string>{});
}

// Starting WebKit's processes and the page load while the application registers on the
// session bus takes their start-up off the path to the first frame. Nothing is served and no
// command is handled before the window exists and the setup step has run: both need the main
// loop, which runs only after activation.
void Shell::State::start_loading_early() {
    prepare_page();
    early_view.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(new_view(ViewControl::User))));
    bridge.attach_view(early_view.get());
    webkit_web_view_load_uri(early_view.get(), (origin + "/" + std::string(context.window.page)).c_str());
}

void Shell::State::install_bridge() {
    content_manager.reset(webkit_user_content_manager_new());
    bridge.install(content_manager.get());
}

void Shell::State::build_web_context() {
    web_context.reset(webkit_web_context_new_with_website_data_manager(website_data_manager().get()));
    register_page_scheme(web_context.get(), std::string(context.page_scheme), std::string(context.page_host));

    if (automation) {
        webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
        g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

void Shell::State::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* state = static_cast<State*>(self);
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), std::string(state->context.identity.product_name).c_str());
    webkit_application_info_set_version(info.get(), base::kApplicationVersionNumbers.major,
                                        base::kApplicationVersionNumbers.minor, base::kApplicationVersionNumbers.patch);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

WebKitWebView* Shell::State::on_create_web_view(WebKitAutomationSession*, gpointer self) {
    auto* state = static_cast<State*>(self);
    if (state->main_view != nullptr) return state->main_view;
    WebKitWebView* view = state->new_view(ViewControl::Automation);
    state->build_main_window(view);
    state->start();
    return view;
}

WebKitWebView* Shell::State::new_view(ViewControl control) {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                              "user-content-manager", content_manager.get(), "is-controlled-by-automation",
                                              control == ViewControl::Automation ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    apply_acceleration_policy(settings, acceleration);

    apply_navigation_policy(view, origin);
    // WebKit starts its page's and its network's processes as a load begins (again after the
    // page's process ended): they get the limit of open descriptors Orvane was given.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gpointer) {
                         base::give_children_the_given_limit();
                     }),
                     nullptr);
    return view;
}

GtkWindow* Shell::State::build_main_window(WebKitWebView* view) {
    auto* window = GTK_WINDOW(gtk_application_window_new(application.get()));
    gtk_window_set_title(window, std::string(context.window.title).c_str());
    gtk_window_set_default_size(window, context.window.width, context.window.height);
    gtk_window_set_resizable(window, context.window.resizable ? TRUE : FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(view), context.window.minimum_width, context.window.minimum_height);
    gtk_widget_set_name(GTK_WIDGET(window), std::string(context.window.label).c_str());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    main_window = window;
    main_view = view;
    bridge.attach_view(view);
    drop_chain = std::make_unique<DropChain>(GTK_WIDGET(view));
    if (context.window.file_drops) drop_chain->add(kFileDropOrder, &file_drops);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
    // A page that is gone has nothing left to store: its native message's quit ends at once.
    page_watch.watch(view, window, [this]() { close_now(); });
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
    gtk_widget_show_all(GTK_WIDGET(window));
    view_reveal.hold(view);
    gtk_window_present(window);
    return window;
}

void Shell::State::on_view_close(WebKitWebView*, gpointer self) {
    auto* state = static_cast<State*>(self);
    if (state->main_window != nullptr) gtk_widget_destroy(GTK_WIDGET(state->main_window));
}

gboolean Shell::State::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<State*>(self)->closing.ask(Ending{EndingCause::Window});
    return TRUE;  // the window closes once the page has stored what it holds
}

// The desktop session is about to end (its manager asks every application first): what the
// page handed over is written now, before the session's end can take the process with it.
void Shell::State::on_session_ending(GtkApplication*, gpointer self) { static_cast<State*>(self)->write_last(); }

void Shell::State::on_window_destroy(GtkWidget*, gpointer self) {
    auto* state = static_cast<State*>(self);
    state->page_watch.window_gone();
    // Jobs may still be ending: their answers and events have no page to go to any more and
    // are dropped.
    state->queue.close();
    state->view_reveal.release();
    state->drop_chain.reset();
    state->bridge.detach_view(state->main_view);
    state->main_window = nullptr;
    state->main_view = nullptr;
    g_application_quit(G_APPLICATION(state->application.get()));
}

void Shell::State::start() {
    if (started) return;
    started = true;
    if (setup) {
        auto result = setup(*owner);
        if (!result) fatal("Failed to setup app: error encountered during setup hook: " + result.error());
    }
    for (const auto& url : early_urls) deliver_url(url);
    early_urls.clear();
    // Only the running instance tidies: a second launch may be a newer version whose
    // predecessor still runs.
    if (updater) updater->remove_replaced_versions();
}

void Shell::State::deliver_url(const std::string& url) {
    if (!started) {
        early_urls.push_back(url);
        return;
    }
    if (url_handler) url_handler(url);
}

Shell::Shell(ui::ApplicationContext context) : state_(std::make_unique<State>(context)) { state_->owner = this; }

Shell::~Shell() = default;

void Shell::set_command_handler(CommandHandler handler) { state_->bridge.set_command_handler(std::move(handler)); }
void Shell::set_setup_step(SetupStep step) { state_->setup = std::move(step); }
void Shell::set_last_writes(LastWrites writes) { state_->last_writes = std::move(writes); }
void Shell::set_exit_step(ExitStep step) { state_->exit_step = std::move(step); }
void Shell::set_page_work_step(PageWorkStep step) { state_->page_watch.set_end_page_work(std::move(step)); }
void Shell::set_url_handler(UrlHandler handler) { state_->url_handler = std::move(handler); }
base::AppHandle& Shell::handle() { return state_->app_handle; }
PageBridge& Shell::bridge() { return state_->bridge; }
MainQueue& Shell::main_queue() { return state_->queue; }
bool Shell::automation() const { return state_->automation; }
const ui::ApplicationContext& Shell::context() const { return state_->context; }
WebKitWebView* Shell::main_view() const { return state_->main_view; }

FileScope& Shell::file_scope() { return state_->scope; }
DropChain* Shell::drops() { return state_->drop_chain.get(); }

void Shell::emit_url_event(const std::string& event, const base::Json& payload) {
    state_->held_events.emit(event, payload);
}

void Shell::present_window() {
    if (state_->main_window != nullptr) gtk_window_present(state_->main_window);
}

std::string Shell::local_file_address(const fs::path& path) const {
    return state_->media ? state_->media->address_of(path) : std::string();
}

GtkWindow* Shell::window(std::string_view label) const {
    if (label == state_->context.window.label) return state_->main_window;
    return nullptr;
}

void Shell::quit() {
    if (state_->application != nullptr) g_application_quit(G_APPLICATION(state_->application.get()));
}

gint Shell::State::on_handle_local_options(GApplication* application, GVariantDict* options, gpointer self) {
    auto* state = static_cast<State*>(self);
    if (g_variant_dict_contains(options, "automation")) state->automation = true;
    if (!state->automation) state->start_loading_early();
    // A desktop session whose manager announces its end asks its registered applications
    // first (on_session_ending); only the primary instance, which starts up next, registers.
    if (desktop_session_manager_present()) g_object_set(application, "register-session", TRUE, nullptr);
    return -1;
}

void Shell::State::on_activate(GApplication* activated, gpointer self) {
    auto* state = static_cast<State*>(self);
    if (state->main_window != nullptr) {
        gtk_window_present(state->main_window);
        return;
    }
    state->prepare_page();
    if (state->automation) {
        // The WebDriver client asks for the view and navigates it itself.
        g_application_hold(activated);
        return;
    }
    if (state->early_view != nullptr) {
        state->build_main_window(state->early_view.get());
        state->early_view.reset();  // the window holds it now
    } else {
        WebKitWebView* view = state->new_view(ViewControl::User);
        state->build_main_window(view);
        webkit_web_view_load_uri(view, (state->origin + "/" + std::string(state->context.window.page)).c_str());
    }
    state->start();
    warm_script_engine_when_idle();
}

void Shell::State::on_open(GApplication* application, GFile** files, gint count, const gchar*, gpointer self) {
    auto* state = static_cast<State*>(self);
    // A URL that starts the application needs its window. Once the window exists, the URL
    // handler alone decides whether a URL raises it: an ignored URL leaves the window where it is.
    if (state->main_window == nullptr) g_application_activate(application);
    for (gint i = 0; i < count; ++i) {
        GCharPtr uri(g_file_get_uri(files[i]));
        state->deliver_url(uri.get());
    }
}

int Shell::run(int argc, char** argv) {
    // GDK and WebKit read how this process draws as they start.
    state_->acceleration = acceleration_policy_for(gl_renderer_name());
    prepare_process_for(state_->acceleration);
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        fatal(std::string("error while running Orvane: cannot open display: ") + (display != nullptr ? display : ""));
    }
    State& state = *state_;
    end_on_display_loss([&state]() { state.write_last(); });
    state.launch = launch_path(argc > 0 ? argv[0] : nullptr);
    follow_system_appearance();
    state.application.reset(
        gtk_application_new(std::string(state.context.identity.identifier).c_str(), G_APPLICATION_HANDLES_OPEN));
    GApplication* application = G_APPLICATION(state.application.get());
    g_signal_connect(application, "query-end", G_CALLBACK(State::on_session_ending), &state);
    g_application_add_main_option(application, "automation", 0, G_OPTION_FLAG_NONE,
                                  G_OPTION_ARG_NONE, "Allow a WebDriver client to control the window", nullptr);
    g_signal_connect(application, "handle-local-options", G_CALLBACK(State::on_handle_local_options), &state);
    g_signal_connect(application, "activate", G_CALLBACK(State::on_activate), &state);
    g_signal_connect(application, "open", G_CALLBACK(State::on_open), &state);
    state.closing.watch_signals();
    const int status = g_application_run(application, argc, argv);
    // The window's end reaches the display now, not only once the process has ended after its
    // workers: nothing dispatches GDK's output any more.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    // However the loop ended (the window closed, or `quit`), nothing queued reaches a page now.
    state.queue.close();
    state.write_last();
    // From here on a second signal, or the display going away, just ends the process.
    TerminationSignals::last_writes_done();
    display_loss_needs_no_writes();
    if (state.exit_step) state.exit_step();
    // A termination signal, even one that came once the loop had ended, ends instead of starting again.
    const bool ended_by_close = state.closing.phase() == ClosePhase::Ending;
    const Ending& ending = state.closing.ending();
    if (ended_by_close && ending.cause == EndingCause::PageRestart && !TerminationSignals::received()) state.start_again();
    return ended_by_close && ending.cause == EndingCause::PageExit ? ending.exit_code : status;
}

}  // namespace shell
