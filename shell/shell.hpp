#pragma once
// The desktop window shell: one GtkApplication with one window "main" holding the web view
// that shows the embedded page. Start-up configures it, then `run` serves until the window
// closes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "shell/page_bridge.hpp"
#include "ui/context/app_context.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class Shell;

/** The setup step: runs once the window "main" exists, before the page is served. */
using SetupStep = std::function<base::Result<void>(Shell& shell)>;
/** Receives URLs given to the application (first launch or a later one). */
using UrlHandler = std::function<void(const std::string& url)>;

class Shell {
public:
    explicit Shell(ui::ApplicationContext context);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void set_command_handler(CommandHandler handler);
    void set_setup_step(SetupStep step);
    void set_url_handler(UrlHandler handler);

    /** Runs the application until it ends; returns the process's exit status. */
    int run(int argc, char** argv);

    /** The handle commands receive: folders, resources, events. */
    base::AppHandle& handle();
    /** A window by its label; null when there is none. */
    GtkWindow* window(std::string_view label) const;
    WebKitWebView* main_view() const;
    PageBridge& bridge();
    MainQueue& main_queue();
    bool automation() const;
    const ui::ApplicationContext& context() const;

    /** Ends the process's event loop (closing the window does the same). */
    void quit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/** Writes a fatal start-up message to standard error and ends the process with 101. */
[[noreturn]] void fatal(const std::string& message);

}  // namespace shell
