// The part of a window manager that keeps the active window, for tests of which window a
// program raises (the tests' display runs no window manager). It announces support for
// _NET_ACTIVE_WINDOW, as GTK and xdotool look for, shows a small window of its own, makes
// it active, and then grants every activation request that a client sends to the root
// window: _NET_ACTIVE_WINDOW on the root becomes the requested window.
//
//   orvane_active_window
//
// Prints "ready 0xID" (its own window) once it is active, then "active 0xID" for every
// request, in the order the requests arrive. Runs until the display closes or it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

void set_window_property(Display* display, Window target, Atom property, Window value) {
    const unsigned long data = value;
    XChangeProperty(display, target, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&data), 1);
}

// Focus may go to a window that is not shown yet; the request still counts as granted.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);

    // The check window names this program as the window manager; both sides point to it.
    const Window checker = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    set_window_property(display, checker, check, checker);
    set_window_property(display, root, check, checker);
    const unsigned long hints[] = {active};
    XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 1);

    const Window own = XCreateSimpleWindow(display, root, 0, 0, 120, 80, 0, 0, 0xffffff);
    XStoreName(display, own, "Another application");
    XMapRaised(display, own);
    set_window_property(display, root, active, own);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready 0x%lx\n", own);
    std::fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != active) continue;
        const Window requested = event.xclient.window;
        set_window_property(display, root, active, requested);
        XRaiseWindow(display, requested);
        XSetInputFocus(display, requested, RevertToParent, CurrentTime);
        XSync(display, False);
        std::printf("active 0x%lx\n", requested);
        std::fflush(stdout);
    }
}
