#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "base/user_folders.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_queue.hpp"
#include "shell/page_scheme.hpp"

namespace shell {

namespace fs = std::filesystem;

void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    _exit(101);
}

namespace {

class ShellAppHandle final : public base::AppHandle {
public:
    ShellAppHandle(MainQueue& queue, PageBridge& bridge) : queue_(queue), bridge_(bridge) {}

    void emit(std::string_view event, const base::Json& payload) override {
        queue_.post([this, name = std::string(event), payload]() { bridge_.emit(name, payload); });
    }
    base::Result<fs::path> local_data_folder() const override { return base::local_data_folder(); }
    base::Result<fs::path> cache_folder() const override { return base::cache_folder(); }
    base::Result<fs::path> resource_folder() const override { return base::resource_folder(); }
    base::Result<fs::path> home_folder() const override { return base::home_folder(); }

private:
    MainQueue& queue_;
    PageBridge& bridge_;
};

// Folders the application makes for itself are private to the user.
void make_private_folder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
}

bool is_app_address(const std::string& uri, const std::string& origin) {
    return uri == origin || uri.rfind(origin + "/", 0) == 0;
}

bool is_web_address(const std::string& uri) {
    return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

}  // namespace

struct Shell::State {
    explicit State(ui::ApplicationContext value)
        : context(value),
          origin(std::string(context.page_scheme) + "://" + std::string(context.page_host)),
          bridge(queue, origin),
          app_handle(queue, bridge) {}

    ui::ApplicationContext context;
    std::string origin;
    MainQueue queue;
    PageBridge bridge;
    ShellAppHandle app_handle;
    SetupStep setup;
    UrlHandler url_handler;
    std::vector<std::string> early_urls;
    bool automation = false;
    bool started = false;
    GtkApplication* application = nullptr;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    GtkWindow* main_window = nullptr;
    WebKitWebView* main_view = nullptr;
    Shell* owner = nullptr;

    void build_web_context();
    WebKitWebView* new_view(bool controlled_by_automation);
    GtkWindow* build_main_window(WebKitWebView* view);
    void start();
    void deliver_url(const std::string& url);
};

void Shell::State::build_web_context() {
    fs::path data = base::local_data_folder().has_value() ? *base::local_data_folder() : fs::temp_directory_path();
    fs::path cache = base::cache_folder().has_value() ? *base::cache_folder() : fs::temp_directory_path();
    make_private_folder(data);
    make_private_folder(cache);
    make_private_folder(data / "webview");
    make_private_folder(cache / "webview");
    // Fixed folders keep page storage between runs.
    auto* manager = webkit_website_data_manager_new("base-data-directory", (data / "webview").c_str(),
                                                    "base-cache-directory", (cache / "webview").c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    register_page_scheme(web_context, std::string(context.page_scheme), std::string(context.page_host));

    content_manager = webkit_user_content_manager_new();
    bridge.install(content_manager);

    if (automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             auto* state = static_cast<State*>(self);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, std::string(state->context.identity.product_name).c_str());
                             webkit_application_info_set_version(info, 0, 1, 10);
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                                  auto* inner = static_cast<State*>(data);
                                                  if (inner->main_view != nullptr) return inner->main_view;
                                                  WebKitWebView* view = inner->new_view(true);
                                                  inner->build_main_window(view);
                                                  inner->start();
                                                  return view;
                                              }),
                                              self);
                         }),
                         this);
    }
}

WebKitWebView* Shell::State::new_view(bool controlled_by_automation) {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                              content_manager, "is-controlled-by-automation",
                                              controlled_by_automation, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                         auto* state = static_cast<State*>(self);
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                         auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                         WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
                         WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                         const std::string uri = webkit_uri_request_get_uri(request);
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                             (is_app_address(uri, state->origin) || uri == "about:blank")) {
                             webkit_policy_decision_use(decision);
                             return TRUE;
                         }
                         // Web links open in the system browser; the page never leaves its origin
                         // and never opens a second window.
                         if (is_web_address(uri)) g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     this);
    return view;
}

GtkWindow* Shell::State::build_main_window(WebKitWebView* view) {
    auto* window = GTK_WINDOW(gtk_application_window_new(application));
    gtk_window_set_title(window, std::string(context.window.title).c_str());
    gtk_window_set_default_size(window, context.window.width, context.window.height);
    gtk_window_set_resizable(window, context.window.resizable ? TRUE : FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(view), context.window.minimum_width, context.window.minimum_height);
    gtk_widget_set_name(GTK_WIDGET(window), std::string(context.window.label).c_str());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    main_window = window;
    main_view = view;
    bridge.attach_view(view);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         auto* state = static_cast<State*>(self);
                         if (state->main_window != nullptr) gtk_widget_destroy(GTK_WIDGET(state->main_window));
                     }),
                     this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* state = static_cast<State*>(self);
                         state->bridge.detach_view(state->main_view);
                         state->main_window = nullptr;
                         state->main_view = nullptr;
                         g_application_quit(G_APPLICATION(state->application));
                     }),
                     this);
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_window_present(window);
    return window;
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
}

void Shell::State::deliver_url(const std::string& url) {
    if (!started) {
        early_urls.push_back(url);
        return;
    }
    if (url_handler) url_handler(url);
}

Shell::Shell(ui::ApplicationContext context) : state_(std::make_unique<State>(context)) { state_->owner = this; }

Shell::~Shell() {
    if (state_->content_manager != nullptr) g_object_unref(state_->content_manager);
    if (state_->web_context != nullptr) g_object_unref(state_->web_context);
    if (state_->application != nullptr) g_object_unref(state_->application);
}

void Shell::set_command_handler(CommandHandler handler) { state_->bridge.set_command_handler(std::move(handler)); }
void Shell::set_setup_step(SetupStep step) { state_->setup = std::move(step); }
void Shell::set_url_handler(UrlHandler handler) { state_->url_handler = std::move(handler); }
base::AppHandle& Shell::handle() { return state_->app_handle; }
PageBridge& Shell::bridge() { return state_->bridge; }
MainQueue& Shell::main_queue() { return state_->queue; }
bool Shell::automation() const { return state_->automation; }
const ui::ApplicationContext& Shell::context() const { return state_->context; }
WebKitWebView* Shell::main_view() const { return state_->main_view; }

GtkWindow* Shell::window(std::string_view label) const {
    if (label == state_->context.window.label) return state_->main_window;
    return nullptr;
}

void Shell::quit() {
    if (state_->application != nullptr) g_application_quit(G_APPLICATION(state_->application));
}

int Shell::run(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        fatal(std::string("error while running Orvane: cannot open display: ") + (display != nullptr ? display : ""));
    }
    State& state = *state_;
    state.application = gtk_application_new(std::string(state.context.identity.identifier).c_str(),
                                            G_APPLICATION_HANDLES_OPEN);
    g_application_add_main_option(G_APPLICATION(state.application), "automation", 0, G_OPTION_FLAG_NONE,
                                  G_OPTION_ARG_NONE, "Allow a WebDriver client to control the window", nullptr);
    g_signal_connect(state.application, "handle-local-options",
                     G_CALLBACK(+[](GApplication*, GVariantDict* options, gpointer self) -> gint {
                         auto* inner = static_cast<State*>(self);
                         if (g_variant_dict_contains(options, "automation")) inner->automation = true;
                         return -1;
                     }),
                     &state);
    g_signal_connect(state.application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* inner = static_cast<State*>(self);
                         if (inner->main_window != nullptr) {
                             gtk_window_present(inner->main_window);
                             return;
                         }
                         if (inner->web_context == nullptr) inner->build_web_context();
                         if (inner->automation) {
                             // The WebDriver client asks for the view and navigates it itself.
                             g_application_hold(G_APPLICATION(inner->application));
                             return;
                         }
                         WebKitWebView* view = inner->new_view(false);
                         inner->build_main_window(view);
                         webkit_web_view_load_uri(view, (inner->origin + "/" + std::string(inner->context.window.page)).c_str());
                         inner->start();
                     }),
                     &state);
    g_signal_connect(state.application, "open",
                     G_CALLBACK(+[](GApplication* application, GFile** files, gint count, const gchar*, gpointer self) {
                         auto* inner = static_cast<State*>(self);
                         g_application_activate(application);
                         for (gint i = 0; i < count; ++i) {
                             GCharPtr uri(g_file_get_uri(files[i]));
                             inner->deliver_url(uri.get());
                         }
                     }),
                     &state);
    return g_application_run(G_APPLICATION(state.application), argc, argv);
}

}  // namespace shell
