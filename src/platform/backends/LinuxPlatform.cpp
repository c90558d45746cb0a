// Linux: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/X11ModuleLoader.h"
#include "backends/X11ModuleStamp.h"
#include "backends/cairo/CairoRenderer.h"
#include "backends/x11/X11Backend.h"
#include "backends/wayland/WaylandBackend.h"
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

// The X11 half, from its module (X11ModuleLoader.h): the installed one, or the build tree's for a
// program of the build tree. The module stays loaded to the end of the process: its code runs
// until the backend and SDL's exit handlers are done.
std::unique_ptr<IBackend> CreateSdlX11Backend(std::unique_ptr<IRenderer> renderer)
{
    const TX11ModulePlaces places{TARROWBY_X11_MODULE_INSTALLED, TARROWBY_BUILD_TREE, TARROWBY_X11_MODULE_BUILT};
    const TX11ModuleEntry entry = LoadX11Module(ChooseX11Module(RunningProgramFile(), places), X11_MODULE_STAMP);
    return std::unique_ptr<IBackend>(entry(renderer.release()));
}

// A session bus address in D-Bus's escaping: every byte but [-0-9A-Za-z_/.*] as %XX.
std::string BusAddressOfPath(const std::string& path)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string address = "unix:path=";
    for (const unsigned char c : path) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'
            || c == '/' || c == '.' || c == '*')
            address += static_cast<char>(c);
        else
            address += {'%', HEX[c >> 4], HEX[c & 15]};
    }
    return address;
}

// libdbus, which libdecor's Cairo plugin and SDL2 use, starts a session bus of its own
// (dbus-launch --autolaunch, through the X server) when the environment names none, no user bus
// exists and DISPLAY is set: that bus outlives the program, and waiting for it holds the first
// frame back by a third of a second. Where no session bus is named, the program names the user's
// bus, where systemd puts it ($XDG_RUNTIME_DIR/bus), whether it is there or not: libdbus connects
// to it or fails, and starts nothing. The libraries and the accessibility bridge read the
// variable from the first connection on; it is set before any of them runs.
void StartNoSessionBus()
{
    if (IsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && *runtime == '/' ? runtime : "/run/user/" + std::to_string(getuid());
    setenv("DBUS_SESSION_BUS_ADDRESS", BusAddressOfPath(folder + "/bus").c_str(), 1);
}

} // namespace

// TARROWBY_PLATFORM=wayland or x11 picks the window system; unset, a Wayland session
// (WAYLAND_DISPLAY, or a socket handed over in WAYLAND_SOCKET) gets our Wayland half, and
// anything else X11 through SDL2, from its module; so does a Wayland session whose compositor
// cannot be had or cannot show the window, where DISPLAY is set. Both draw with Cairo.
std::unique_ptr<IBackend> CreatePlatformBackend()
{
    StartNoSessionBus();
    const char* forced = std::getenv("TARROWBY_PLATFORM");
    const std::string_view choice = forced != nullptr ? forced : "";
    if (choice == "wayland")
        return CreateWaylandBackend(CreateCairoRenderer(), TARROWBY_APP_ID);
    if (choice == "x11")
        return CreateX11Backend(CreateCairoRenderer());
    if (choice == "sdl")
        return CreateSdlX11Backend(CreateCairoRenderer());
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
