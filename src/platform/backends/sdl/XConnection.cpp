#include "backends/sdl/XConnection.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "core/Utf8.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

namespace Fw {

namespace {

std::string LostDisplayPrefix;

// Xlib calls this when the connection breaks (the server ended, or another client killed ours)
// and ends the process when it returns. Its default handler calls exit(), whose global
// destructors then close windows on the dead connection; that can loop inside Xlib for ever.
int EndOnLostConnection(Display* display)
{
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "%s: Lost the display %s: the connection to the X server was closed.\n",
                 LostDisplayPrefix.c_str(), name != nullptr ? name : "");
    // Xlib takes a connection whose buffer it could not allocate for a lost one.
    if (NearAddressSpaceLimit())
        std::fprintf(stderr, "%s: %s\n", LostDisplayPrefix.c_str(), TooLittleMemory().c_str());
    std::fflush(stderr);
    _exit(1);
}

struct TTrackedWindow {
    Uint32 Id = 0;         // SDL's window id
    bool Destroyed = false;  // by another client; its close request has been sent
};

// The program's windows by X window id. Entries stay after SDL destroys a window: its id can only
// come back as one of our own later windows, which replaces the entry.
std::map<unsigned long, TTrackedWindow> TrackedWindows;

void RequestClose(TTrackedWindow& window)
{
    if (window.Destroyed)
        return;
    window.Destroyed = true;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = window.Id;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
}

// The X key events that SDL's latest key events were made from, by the tag FilterXEvents puts in
// the SDL event's unused field (0: none), the last one seen being the one SDL makes its next key
// event from.
constexpr std::size_t KEY_RING = 64;
XKeyEvent RecentKeys[KEY_RING]{};
Uint32 KeyTags[KEY_RING]{};
Uint32 LastKeyTag = 0;
XKeyEvent CurrentKey{};
bool HaveCurrentKey = false;

// Sees every X event that SDL dispatches and keeps them out of the event queue; a window of ours
// destroyed by someone else is turned into a close request. SDL makes a key event of an X key
// event right after passing that on here: the key event is tagged with it on its way in.
int FilterXEvents(void*, SDL_Event* event)
{
    if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) && HaveCurrentKey) {
        HaveCurrentKey = false;
        if (++LastKeyTag == 0)
            LastKeyTag = 1;
        RecentKeys[LastKeyTag % KEY_RING] = CurrentKey;
        KeyTags[LastKeyTag % KEY_RING] = LastKeyTag;
        event->key.keysym.unused = LastKeyTag;
        return 1;
    }
    if (event->type != SDL_SYSWMEVENT)
        return 1;
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11
        && (message->msg.x11.event.type == KeyPress || message->msg.x11.event.type == KeyRelease)) {
        CurrentKey = message->msg.x11.event.xkey;
        HaveCurrentKey = true;
    }
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11
        && message->msg.x11.event.type == DestroyNotify) {
        const auto it = TrackedWindows.find(message->msg.x11.event.xdestroywindow.window);
        if (it != TrackedWindows.end())
            RequestClose(it->second);
    }
    return 0;
}

XErrorHandler DefaultXErrorHandler = nullptr;

// SDL sends X events to windows that may be gone by the time the server gets them: the event
// that wakes its own wait goes to the waiting window over a second connection, and closing the
// window destroys it, perhaps first; replies go to a peer's window that may have closed. The
// server then answers BadWindow, and Xlib's default handler would end the program (with exit
// code 1, as it shuts down). Such an error is harmless and ignored; every other error goes on
// to Xlib's default handler.
int IgnoreEventsToVanishedWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    // A window of ours that is gone, destroyed by another client or by us at shutdown.
    if (IsErrorOnOwnWindow(error->error_code, error->resourceid))
        return 0;
    return DefaultXErrorHandler(display, error);
}

} // namespace

void InstallXErrorHandler()
{
    if (DefaultXErrorHandler != nullptr)
        return;
    XSetErrorHandler(nullptr);
    DefaultXErrorHandler = XSetErrorHandler(IgnoreEventsToVanishedWindows);
}

void InstallXIOErrorHandler()
{
    LostDisplayPrefix = ProgramName();
    XSetIOErrorHandler(EndOnLostConnection);
}

void WatchForDestroyedWindows()
{
    SDL_SetEventFilter(FilterXEvents, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void TrackWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        TrackedWindows[info.info.x11.window] = {SDL_GetWindowID(window), false};
}

bool IsErrorOnOwnWindow(int errorCode, unsigned long resource)
{
    if (errorCode != BadWindow && errorCode != BadDrawable)
        return false;
    const auto it = TrackedWindows.find(resource);
    if (it == TrackedWindows.end())
        return false;
    // A window SDL still holds is missing only if another client destroyed it; the close request
    // is dropped harmlessly if it was SDL itself, at shutdown.
    if (SDL_GetWindowFromID(it->second.Id) != nullptr)
        RequestClose(it->second);
    return true;
}

TAtspiKey AtspiKeyOf(const SDL_KeyboardEvent& event)
{
    TAtspiKey key;
    key.Pressed = event.type == SDL_KEYDOWN;
    const Uint32 tag = event.keysym.unused;
    if (tag == 0 || KeyTags[tag % KEY_RING] != tag)
        return key;
    XKeyEvent x = RecentKeys[tag % KEY_RING];
    char latin1[16];
    KeySym keysym = NoSymbol;
    (void)XLookupString(&x, latin1, sizeof latin1, &keysym, nullptr);
    key.Keycode = x.keycode;
    key.Keysym = static_cast<std::uint32_t>(keysym);
    key.Modifiers = x.state;
    key.Time = static_cast<std::uint32_t>(x.time);
    // The keysyms of printable Latin-1 are their code points, and Unicode's are 0x01000000 above
    // theirs; any other key is named.
    char32_t code = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        code = static_cast<char32_t>(keysym);
    else if ((keysym & 0xFF000000) == 0x01000000 && (keysym & 0xFFFFFF) >= 0xA0)
        code = static_cast<char32_t>(keysym & 0xFFFFFF);
    if (code != 0) {
        key.Text = EncodeUtf8(code);
        key.IsText = true;
    } else if (const char* name = XKeysymToString(keysym)) {
        key.Text = name;
    }
    return key;
}

void MarkAsDialog(SDL_Window* window, bool modal)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const Window x11 = info.info.x11.window;
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, x11, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    if (modal) {
        Atom state = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
        XChangeProperty(display, x11, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<unsigned char*>(&state), 1);
    }
}

double XftDpiOf(const char* resources)
{
    if (resources == nullptr)
        return 0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        char* end = nullptr;
        dpi = std::strtod(value.addr, &end);
        if (end == value.addr)
            dpi = std::nan("");
    }
    XrmDestroyDatabase(database);
    return dpi;
}

float ScaleForXftDpi(double dpi, std::string& warning)
{
    warning.clear();
    if (dpi == 0)
        return 1;
    const double scale = dpi / DIP_DPI;
    if (scale >= MIN_SCALE && scale <= MAX_SCALE)
        return static_cast<float>(scale);
    if (std::isnan(dpi)) {
        warning = "Xft.dpi is not a number: drawing at scale 1.";
        return 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", dpi);
    warning = std::string("Xft.dpi is ") + text + ", not a screen's resolution ("
              + std::to_string(static_cast<int>(MIN_SCALE * DIP_DPI)) + " to "
              + std::to_string(static_cast<int>(MAX_SCALE * DIP_DPI)) + "): drawing at scale 1.";
    return 1;
}

namespace {

// The scale that the Xft.dpi resource of `display` sets, with its warning printed once.
float XftScaleOf(Display* display)
{
    std::string warning;
    const float scale = ScaleForXftDpi(XftDpiOf(XResourceManagerString(display)), warning);
    // Once per program: every window of a session reads the same resource.
    static bool warned = false;
    if (!warning.empty() && !warned) {
        std::fprintf(stderr, "%s: warning: %s\n", ProgramName().c_str(), warning.c_str());
        warned = true;
    }
    return scale;
}

} // namespace

float XftScale(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 1;
    return XftScaleOf(info.info.x11.display);
}

float XftScaleOfDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11")
        return 1;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    const float scale = XftScaleOf(display);
    XCloseDisplay(display);
    return scale;
}

void RequireDirectColourScreen(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    const int kind = DefaultVisual(display, screen)->c_class;
    if ((kind != TrueColor && kind != DirectColor) || depth < 15)
        throw EPlatformError("The screen has " + std::to_string(depth) + " bits a pixel"
                             + (kind == TrueColor || kind == DirectColor ? "" : " with a palette")
                             + "; the program needs a screen of 15 bits a pixel or more without one (TrueColor).");
}

std::string XOpenFailure()
{
    // SDL opens two connections to the display: so does the test.
    errno = 0;
    Display* first = XOpenDisplay(nullptr);
    Display* second = first != nullptr ? XOpenDisplay(nullptr) : nullptr;
    const int error = errno;
    if (second != nullptr)
        XCloseDisplay(second);
    if (first != nullptr)
        XCloseDisplay(first);
    if (second != nullptr)
        return "the X server answers, but SDL could not open it";
    if (const std::string note = OpenFilesNote(error); !note.empty())
        return std::string("cannot connect: ") + std::strerror(error) + note;
    return "no X server answers there, or it refused the connection";
}

} // namespace Fw
