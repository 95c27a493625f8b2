#include "shell/view_reveal.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/main_queue.hpp"
#include "shell/page_bridge.hpp"

namespace shell {
namespace {

using base::glib::GErrorPtr;
using base::glib::GObjectPtr;
using namespace std::chrono_literals;

constexpr const char* kScheme = "orvane-reveal";
const std::string kOrigin = std::string(kScheme) + "://app";

// "/talks" calls a command as soon as its script runs, as the application's page does once its
// first screen has rendered; "/silent" never calls one; anything else fails to load.
void serve(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    std::string page;
    if (path == "/talks") {
        page = "<!doctype html><p>First screen</p><script>window.__ORVANE_SHELL__.invoke('hello', {});</script>";
    } else if (path == "/silent") {
        page = "<!doctype html><p>The page could not start.</p>";
    } else {
        GErrorPtr failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not here"));
        webkit_uri_scheme_request_finish_error(request, failure.get());
        return;
    }
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(g_strdup(page.c_str()), -1, g_free));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(page.size()), "text/html");
}

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

class ViewRevealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these cases need a display"; }

    void SetUp() override {
        context_.reset(webkit_web_context_new_ephemeral());
        webkit_web_context_register_uri_scheme(context_.get(), kScheme, serve, nullptr, nullptr);
        content_.reset(webkit_user_content_manager_new());
        bridge_.install(content_.get());
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                             "user-content-manager", content_.get(), nullptr));
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        bridge_.attach_view(view_);
    }

    void TearDown() override {
        bridge_.detach_view(view_);
        gtk_widget_destroy(window_);
    }

    bool shown() const { return gtk_widget_get_visible(GTK_WIDGET(view_)) != FALSE; }
    void load(const std::string& path) { webkit_web_view_load_uri(view_, (kOrigin + path).c_str()); }
    // Loads `path` and waits for its load to end; answers whether the view was shown then
    // (nothing when the load did not end).
    std::optional<bool> load_and_wait(const std::string& path) {
        std::optional<bool> shown_then;
        base::glib::SignalConnection on_load(
            view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer then) {
                if (event != WEBKIT_LOAD_FINISHED) return;
                *static_cast<std::optional<bool>*>(then) = gtk_widget_get_visible(GTK_WIDGET(view)) != FALSE;
            }),
            &shown_then);
        load(path);
        run_until([&]() { return shown_then.has_value(); }, 20s);
        return shown_then;
    }

    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    MainQueue queue_;
    PageBridge bridge_{queue_, kOrigin};
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
};

TEST_F(ViewRevealTest, TheViewIsShownOnceItsPageStartsOrCannot) {
    struct Case {
        const char* what;
        const char* path;
        std::chrono::milliseconds grace;
    };
    // A grace far longer than the wait shows that the page's message, or the failed load,
    // showed the view, not the grace.
    const Case cases[] = {
        {"a page that calls a command", "/talks", 60s},
        {"a page that never calls one, after the grace", "/silent", 100ms},
        {"a page that fails to load", "/missing", 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewReveal reveal(c.grace);
        bridge_.on_page_message([&reveal]() { reveal.reveal(); });
        reveal.hold(view_);
        EXPECT_FALSE(shown());
        load(c.path);
        ASSERT_TRUE(run_until([&]() { return shown(); }, 20s));
        EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(view_))) << "the shown view takes the keyboard";
        EXPECT_FALSE(reveal.holding());
        bridge_.on_page_message(nullptr);
    }
}

TEST_F(ViewRevealTest, ASilentPageStaysHiddenUntilItsGraceEnds) {
    // However long the page takes to start loading (here longer than its grace), the grace
    // counts from the end of its load.
    ViewReveal reveal(1500ms);
    reveal.hold(view_);
    run_until([]() { return false; }, 1600ms);
    EXPECT_FALSE(shown()) << "shown before its load began";
    const auto shown_at_end = load_and_wait("/silent");
    ASSERT_TRUE(shown_at_end.has_value());
    EXPECT_FALSE(*shown_at_end) << "shown before its load ended";
    EXPECT_TRUE(run_until([&]() { return shown(); }, 20s));
}

TEST_F(ViewRevealTest, AReleasedViewIsLeftAsItIs) {
    // A page that has loaded: holding its view starts the grace at once.
    ASSERT_TRUE(load_and_wait("/silent").has_value());
    {
        ViewReveal reveal(20ms);
        reveal.hold(view_);
        reveal.release();
        reveal.reveal();
        run_until([]() { return false; }, 200ms);
        EXPECT_FALSE(shown());
        // Going with its grace pending removes the grace.
        reveal.hold(view_);
    }
    run_until([]() { return false; }, 200ms);
    EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace shell
