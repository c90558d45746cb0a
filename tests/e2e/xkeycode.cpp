// xkeycode KEYCODE: presses and releases the key of that X keycode through XTEST, as a keyboard
// would, whatever keysym the keymap gives it now (xdotool picks keys by keysym).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xkeycode KEYCODE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xkeycode: cannot open the display\n");
        return 1;
    }
    const auto keycode = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
