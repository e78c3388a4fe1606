// Asks the top-level window with the given title to close, as a window
// manager does when its close button is clicked: a WM_DELETE_WINDOW message.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace {

// Compares the titles of the parent's direct children only, not of windows nested deeper.
// XQueryTree lists them bottom to top, so of two with the same title the lower one wins; 0 means
// no match or a failed query.
Window find_titled(Display* display, Window parent, const char* title)
{
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0)
            found = children[i];
        // Xlib allocates each name, so it is freed whether or not it matched; a window without a
        // title leaves it null.
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TITLE\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "request_close: cannot open the display\n");
        return 1;
    }
    const Window window = find_titled(display, DefaultRootWindow(display), argv[1]);
    if (!window) {
        std::fprintf(stderr, "request_close: no window titled %s\n", argv[1]);
        return 1;
    }
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib send the data as longs, hence data.l below.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; closing the display flushes it to the server before the
    // program exits.
    XCloseDisplay(display);
    return 0;
}
