#pragma once
// The desktop window shell: one GtkApplication with one window "main" holding the web view
// that shows the embedded page. Start-up configures it, then `run` serves until the window
// closes.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "base/result.hpp"
#include "shell/drops.hpp"
#include "shell/file_scope.hpp"
#include "shell/page_bridge.hpp"
#include "ui/context/app_context.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class Shell;

/** The setup step: runs once the window "main" exists, before the page is served. */
using SetupStep = std::function<base::Result<void>(Shell& shell)>;
/**
 * The last writes: what must reach the disk however the process ends (what the page handed
 * over and has not written). They run on the main thread once the event loop has ended, when
 * the display goes away, and when the desktop session announces its end; each time they
 * write what is still to be written.
 */
using LastWrites = std::function<void()>;
/**
 * The exit step: runs once the event loop has ended (the window is gone) and the last writes
 * are made, before the process starts again or `run` returns; what must not outlive the
 * shell (running tasks) ends here.
 */
using ExitStep = std::function<void()>;
/**
 * Ends the native work of a page whose process ended (the window then loads the page again);
 * answers whether some of it still runs. Called again until it answers false, for a short while.
 */
using PageWorkStep = std::function<bool()>;
/**
 * Receives URLs given to the application: on the first launch once the setup step ran, and
 * from later launches (which hand their URL over D-Bus and exit). Events raised for a URL
 * go through `emit_url_event`, which holds them until the page listens. A URL given to the
 * running application does not raise its window: the handler calls `present_window` for the
 * URLs it acts on.
 */
using UrlHandler = std::function<void(const std::string& url)>;

/** The order of the shell's own file-drop interceptor; the Final Cut view comes before it. */
inline constexpr int kFileDropOrder = 100;

/** The event through which the page learns of dropped files: {"type": "drop", "paths": [...]}. */
inline constexpr const char* kDropEvent = "shell://drop";

class Shell {
public:
    explicit Shell(ui::ApplicationContext context);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    void set_command_handler(CommandHandler handler);
    void set_setup_step(SetupStep step);
    void set_last_writes(LastWrites writes);
    void set_exit_step(ExitStep step);
    void set_page_work_step(PageWorkStep step);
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

    /** Files the page may read and write as text this run. */
    FileScope& file_scope();
    /** The drop interceptors of the window "main"; null before the window exists. */
    DropChain* drops();
    /** An event for the page, held until the page listens to it (for URL handlers). */
    void emit_url_event(const std::string& event, const base::Json& payload);
    /** Brings the window "main" to the front. */
    void present_window();
    /** The loopback address at which the page plays `path`; empty when the server is not running. */
    std::string local_file_address(const std::filesystem::path& path) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/** Writes a fatal start-up message to standard error and ends the process with 101. */
[[noreturn]] void fatal(const std::string& message);

}  // namespace shell
