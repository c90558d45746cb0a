// Linux: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/cairo/CairoRenderer.h"
#include "backends/linux/LinuxLoop.h"
#include "backends/wayland/WaylandBackend.h"
#include "backends/x11/X11Backend.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Fw {

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

// TARROWBY_PLATFORM=wayland or x11 picks the window system (x11 under a Wayland desktop runs on
// its XWayland server); unset, a Wayland session (WAYLAND_DISPLAY, or a socket handed over in
// WAYLAND_SOCKET) gets our Wayland half, and anything else our X11 half; so does a Wayland
// session whose compositor cannot be had or cannot show the window, where DISPLAY is set. Both
// draw with Cairo.
std::unique_ptr<IBackend> CreatePlatformBackend()
{
    StartNoSessionBus();
    const char* forced = std::getenv("TARROWBY_PLATFORM");
    const std::string_view choice = forced != nullptr ? forced : "";
    if (choice == "wayland")
        return CreateWaylandBackend(CreateCairoRenderer(), TARROWBY_APP_ID);
    if (choice == "x11")
        return CreateX11Backend(CreateCairoRenderer());
    if (!choice.empty())
        throw EPlatformError("TARROWBY_PLATFORM is \"" + std::string(choice)
                             + "\": set it to \"wayland\" or \"x11\", or leave it unset.");
    if (!IsSet("WAYLAND_DISPLAY") && !IsSet("WAYLAND_SOCKET"))
        return CreateX11Backend(CreateCairoRenderer());
    try {
        return CreateWaylandBackend(CreateCairoRenderer(), TARROWBY_APP_ID);
    } catch (const EPlatformError& wayland) {
        if (!IsSet("DISPLAY"))
            throw;
        // The X server of the session, as the README promises; the reason is told, since the
        // user expected Wayland.
        std::fprintf(stderr, "%s: %s Opening on X11 (DISPLAY \"%s\") instead.\n", ProgramName().c_str(),
                     wayland.what(), std::getenv("DISPLAY"));
        std::fflush(stderr);
        try {
            return CreateX11Backend(CreateCairoRenderer());
        } catch (const EPlatformError& x11) {
            throw EPlatformError(std::string(wayland.what()) + " On X11: " + x11.what());
        }
    }
}

} // namespace Fw
