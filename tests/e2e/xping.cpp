// xping WINDOW-ID: sends the window a _NET_WM_PING, as a window manager does to tell a hung
// program, and waits up to five seconds for the answer on the root window. Prints "pong" and
// exits 0 when the program answers with the ping's own time stamp and window; exits 1 otherwise.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xping WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xping: cannot open the display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer is sent to the root with SubstructureNotify|SubstructureRedirect: a window
    // manager selects redirection; any client may select the notify.
    XSelectInput(display, root, SubstructureNotifyMask);
    constexpr long STAMP = 0x1234567;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = STAMP;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    for (int waited = 0; waited < 50;) {
        while (XPending(display) > 0) {
            XEvent answer;
            XNextEvent(display, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols
                && static_cast<Atom>(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == STAMP
                && static_cast<Window>(answer.xclient.data.l[2]) == window && answer.xclient.window == root) {
                std::printf("pong\n");
                XCloseDisplay(display);
                return 0;
            }
        }
        if (poll(&fd, 1, 100) == 0)
            ++waited;
    }
    std::fprintf(stderr, "xping: no answer from 0x%lx\n", window);
    XCloseDisplay(display);
    return 1;
}
