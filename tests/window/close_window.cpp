// Closes a window the way a window manager does when the user clicks its close button: a
// WM_DELETE_WINDOW message to the top-level window with the given title. (The tests' display
// runs no window manager.)
//
//   orvane_close_window TITLE
//
// Exits 0 once the message is sent, 1 when no such window is shown.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace {

bool has_title(Display* display, Window window, const char* title) {
    XTextProperty name{};
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr) return false;
    const bool same = std::strcmp(reinterpret_cast<const char*>(name.value), title) == 0;
    XFree(name.value);
    return same;
}

bool is_shown(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane_close_window TITLE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    Window unused_root;
    Window unused_parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, root, &unused_root, &unused_parent, &children, &count);
    int status = 1;
    for (unsigned i = 0; i < count && status != 0; ++i) {
        if (!is_shown(display, children[i]) || !has_title(display, children[i], argv[1])) continue;
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = children[i];
        message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, children[i], False, NoEventMask, &message);
        status = 0;
    }
    if (children != nullptr) XFree(children);
    XFlush(display);
    XCloseDisplay(display);
    if (status != 0) std::fprintf(stderr, "no window \"%s\" is shown\n", argv[1]);
    return status;
}
