// The floor of the cold-start benchmark (bench/startup_bench.mjs): the least a GTK
// application with one web view can do. Its page, loaded from a string, posts one message
// as soon as its script runs; the handler writes the monotonic clock (nanoseconds) to the
// file named by ORVANE_STARTUP_PROBE, the same probe Orvane writes when the page gets the
// answer to its first command. ORVANE_FLOOR_PAGE names a page file to load in its place
// (the benchmark's React floor: React's own script and one render before the message).
// ORVANE_FLOOR_POLICY=machine makes its view draw as Orvane's does on this machine (the same
// chooser of the acceleration policy, and the process prepared for it before GTK starts); it
// prints the policy and the renderer it was chosen for.

#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "shell/acceleration_policy.hpp"

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Floor</title></head>"
    "<body><div id=\"root\">Floor</div>"
    "<script>window.webkit.messageHandlers.probe.postMessage('ready');</script></body></html>";

void write_probe(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    static bool written = false;
    const char* path = std::getenv("ORVANE_STARTUP_PROBE");
    if (written || path == nullptr || path[0] == '\0') return;
    written = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(file);
    }
}

// The policy ORVANE_FLOOR_POLICY=machine chose, before GTK started.
std::optional<shell::AccelerationPolicy> machine_policy;

void activate(GtkApplication* application, gpointer) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::probe", G_CALLBACK(write_probe), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "probe");
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    if (machine_policy) shell::apply_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), *machine_policy);

    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1450, 940);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);

    gchar* page_file = nullptr;
    const char* page_path = std::getenv("ORVANE_FLOOR_PAGE");
    if (page_path != nullptr && page_path[0] != '\0' && !g_file_get_contents(page_path, &page_file, nullptr, nullptr)) {
        std::fprintf(stderr, "cannot read %s\n", page_path);
        std::exit(1);
    }
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page_file != nullptr ? page_file : kPage, "about:blank");
    g_free(page_file);
}

}  // namespace

int main(int argc, char** argv) {
    // As Orvane does: the policy is chosen, and the process prepared for it, before GTK starts.
    if (const char* policy = std::getenv("ORVANE_FLOOR_POLICY"); policy != nullptr && std::strcmp(policy, "machine") == 0) {
        const auto renderer = shell::gl_renderer_name();
        machine_policy = shell::acceleration_policy_for(renderer);
        shell::prepare_process_for(*machine_policy);
        std::printf("policy %s for renderer %s\n",
                    *machine_policy == shell::AccelerationPolicy::Never ? "never" : "WebKit's default",
                    renderer.value_or("(none)").c_str());
        std::fflush(stdout);
    }
    GtkApplication* application = gtk_application_new("com.velquist.StartupFloor", G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
