#pragma once

// What the SDL backend does on the X connection itself, beyond SDL: the end of the program when
// the connection is lost, windows destroyed by another client, and the screen's pixel format.

struct SDL_Window;

namespace Fw {

// Makes a lost X connection end the process at once: one line on standard error, exit code 1,
// no exit handlers and no global destructors (they would talk to the dead connection, and Xlib
// can spin for ever inside such a call). Needed before SDL opens the display.
void InstallXIOErrorHandler();

// Routes the X events of SDL's windows past the backend, so that a window destroyed by another
// client is seen: it becomes a close request of that window (SDL_WINDOWEVENT_CLOSE). Needs SDL's
// video subsystem.
void WatchForDestroyedWindows();

// Records `window` as one of the program's windows, for WatchForDestroyedWindows and
// IsErrorOnOwnWindow.
void TrackWindow(SDL_Window* window);

// True for an X error (its code and resource id) that names one of the program's windows as
// missing (BadWindow, BadDrawable): it was destroyed, by us at shutdown or by another client, and
// the request on it is moot. If SDL still holds the window, another client destroyed it, and it
// is asked to close.
[[nodiscard]] bool IsErrorOnOwnWindow(int errorCode, unsigned long resource);

// Raises EPlatformError if the screen of `window` cannot show the program's pixels: a screen with
// a palette (PseudoColor, 8 bits) or of fewer than 15 bits a pixel. SDL would present nothing.
void RequireDirectColourScreen(SDL_Window* window);

} // namespace Fw
