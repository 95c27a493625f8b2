#include "shell/display_loss.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace shell {

namespace {

// Set once before the handler can run and kept to the process's end, which the handler is.
std::function<void()>* g_last_writes = nullptr;
std::thread::id g_main_thread;
std::atomic<bool> g_ending{false};

// How long a thread other than the main one waits for the main thread, which finds the
// connection gone at its next look at it, to write and end the process.
constexpr std::chrono::seconds kMainThreadWait{2};

// Xlib calls this from inside whichever of its calls found the connection gone, and ends the
// process itself should it return. Nothing here may use the display, GDK or GTK; the writes
// touch only files.
int on_connection_lost(Display*) {
    if (std::this_thread::get_id() != g_main_thread) {
        std::this_thread::sleep_for(kMainThreadWait);
    } else if (!g_ending.exchange(true) && g_last_writes != nullptr) {
        (*g_last_writes)();
    }
    std::fputs("Orvane's display went away: what it held is written, and it ends.\n", stderr);
    std::fflush(stderr);
    _exit(kDisplayLostStatus);
}

}  // namespace

void end_on_display_loss(std::function<void()> last_writes) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    if (g_last_writes != nullptr) return;
    g_last_writes = new std::function<void()>(std::move(last_writes));
    g_main_thread = std::this_thread::get_id();
    // GDK set its own handler when it opened the display; this one replaces it.
    XSetIOErrorHandler(on_connection_lost);
}

void display_loss_needs_no_writes() { g_ending = true; }

}  // namespace shell
