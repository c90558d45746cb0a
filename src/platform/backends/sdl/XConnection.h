#pragma once

// What the SDL backend does on the X connection itself, beyond SDL: the errors of the
// connection, the end of the program when it is lost, windows destroyed by another client, the
// scale that the user set for the screens (Xft.dpi), and the screen's pixel format.

#include "backends/atspi/AtspiBridge.h"
#include "seam/Backend.h"

#include <string>

struct SDL_Window;
struct SDL_KeyboardEvent;

namespace Fw {

// Makes X errors about windows that are already gone harmless (SDL sends events to windows that
// may have closed meanwhile, and ours may be destroyed by another client); every other error goes
// on to Xlib's default handler. Needed before SDL opens the display, as SDL keeps the handler it
// finds then and puts it back before it closes its connections.
void InstallXErrorHandler();

// Makes a lost X connection end the process at once: one line on standard error, exit code 1,
// no exit handlers and no global destructors (they would talk to the dead connection, and Xlib
// can spin for ever inside such a call). Needed before SDL opens the display.
void InstallXIOErrorHandler();

// Routes the X events of SDL's windows past the backend, so that a window destroyed by another
// client is seen: it becomes a close request of that window (SDL_WINDOWEVENT_CLOSE). Needs SDL's
// video subsystem.
void WatchForDestroyedWindows();

// The X key event that SDL's key event `event` was made from, as the AT-SPI registry needs it (X's
// keycode, keysym, modifier mask and time: SDL's event has none of them); an event SDL made up
// itself gives a key with no keycode. Needs WatchForDestroyedWindows, which sees the X events.
[[nodiscard]] TAtspiKey AtspiKeyOf(const SDL_KeyboardEvent& event);

// Records `window` as one of the program's windows, for WatchForDestroyedWindows and
// IsErrorOnOwnWindow.
void TrackWindow(SDL_Window* window);

// True for an X error (its code and resource id) that names one of the program's windows as
// missing (BadWindow, BadDrawable): it was destroyed, by us at shutdown or by another client, and
// the request on it is moot. If SDL still holds the window, another client destroyed it, and it
// is asked to close.
[[nodiscard]] bool IsErrorOnOwnWindow(int errorCode, unsigned long resource);

// Why the display that DISPLAY names cannot be opened, tried again with Xlib as SDL opens it: the limit
// on open files where that is the cause, else that no X server answers or it refused.
[[nodiscard]] std::string XOpenFailure();

// Marks `window`, not yet shown, as a dialog for the window manager (_NET_WM_WINDOW_TYPE_DIALOG),
// and as modal to the window it is transient for where `modal` (_NET_WM_STATE_MODAL).
void MarkAsDialog(SDL_Window* window, bool modal);

// The scales that a screen plausibly has.
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 5;

// The Xft.dpi resource in `resources`, the X server's resource string (RESOURCE_MANAGER): 0 where
// `resources` is null or has no Xft.dpi, NaN where its value is not a number.
[[nodiscard]] double XftDpiOf(const char* resources);

// Device pixels per device-independent pixel for an Xft.dpi of `dpi` (as XftDpiOf gives it):
// dpi / 96 for a scale from MIN_SCALE to MAX_SCALE, 1 where it is unset. Anything else is a typing
// error rather than a screen: 1, and `warning` says why (it is left empty otherwise).
[[nodiscard]] float ScaleForXftDpi(double dpi, std::string& warning);

// The scale for `window` on X11: ScaleForXftDpi of its display's Xft.dpi, with the warning printed
// once on standard error; 1 on other drivers (SDL's X11 driver reports no scale of its own).
[[nodiscard]] float XftScale(SDL_Window* window);

// The scale of the display that SDL opened (DISPLAY), for when no window tells it: as XftScale,
// read over a connection of its own that is closed again; 1 if none can be opened.
[[nodiscard]] float XftScaleOfDisplay();

// Raises EPlatformError if the screen of `window` cannot show the program's pixels: a screen with
// a palette (PseudoColor, 8 bits) or of fewer than 15 bits a pixel. SDL would present nothing.
void RequireDirectColourScreen(SDL_Window* window);

} // namespace Fw
