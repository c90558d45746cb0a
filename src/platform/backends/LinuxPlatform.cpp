// Linux: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/X11Module.h"
#include "backends/cairo/CairoRenderer.h"
#include "backends/wayland/WaylandBackend.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace Fw {

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The X11 half, from its module: installed in the program's library folder, or beside the program
// in the build tree. Both places are found from the program's own path, never from the
// environment, so that nothing outside decides what code the program loads. The module stays
// loaded to the end of the process: its code runs until the backend and SDL's exit handlers are
// done.
std::unique_ptr<IBackend> CreateX11Backend(std::unique_ptr<IRenderer> renderer)
{
    char link[4096];
    const ssize_t length = readlink("/proc/self/exe", link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof link)
        throw EPlatformError("cannot find the program's own file to load its X11 module beside it");
    const std::string program(link, static_cast<std::size_t>(length));
    const std::string folder = program.substr(0, program.find_last_of('/') + 1);
    const std::string installed = folder + TARROWBY_X11_MODULE_FOLDER + "/" + X11_MODULE_FILE;
    const std::string built = folder + X11_MODULE_FILE;
    void* module = nullptr;
    for (const std::string& path : {installed, built}) {
        if (access(path.c_str(), F_OK) != 0)
            continue;
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (module == nullptr)
            throw EPlatformError("cannot load the X11 module " + path + ": " + dlerror());
        break;
    }
    if (module == nullptr)
        throw EPlatformError("the X11 module is missing: neither " + installed + " nor " + built + " exists");
    const auto entry = reinterpret_cast<TX11ModuleEntry>(dlsym(module, X11_MODULE_ENTRY));
    if (entry == nullptr)
        throw EPlatformError(std::string("the X11 module has no entry ") + X11_MODULE_ENTRY);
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
