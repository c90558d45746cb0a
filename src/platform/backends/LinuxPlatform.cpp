// Linux: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/X11Module.h"
#include "backends/cairo/CairoRenderer.h"
#include "backends/wayland/WaylandBackend.h"
#include "core/Exceptions.h"

#include <dlfcn.h>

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

} // namespace

// TARROWBY_PLATFORM=wayland or x11 picks the window system; unset, a Wayland session
// (WAYLAND_DISPLAY) gets our Wayland half and anything else X11 through SDL2, from its module.
// Both draw with Cairo.
std::unique_ptr<IBackend> CreatePlatformBackend()
{
    const char* forced = std::getenv("TARROWBY_PLATFORM");
    const std::string_view choice = forced != nullptr ? forced : "";
    if (choice == "wayland")
        return CreateWaylandBackend(CreateCairoRenderer(), TARROWBY_APP_ID);
    if (choice == "x11") {
        // SDL would take its Wayland driver where only WAYLAND_DISPLAY is set.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return CreateX11Backend(CreateCairoRenderer());
    }
    if (!choice.empty())
        throw EPlatformError("TARROWBY_PLATFORM is \"" + std::string(choice)
                             + "\": set it to \"wayland\" or \"x11\", or leave it unset.");
    if (IsSet("WAYLAND_DISPLAY")) {
        try {
            return CreateWaylandBackend(CreateCairoRenderer(), TARROWBY_APP_ID);
        } catch (const EPlatformError&) {
            // A Wayland session whose compositor does not answer may still have its X server.
            if (!IsSet("DISPLAY"))
                throw;
        }
    }
    return CreateX11Backend(CreateCairoRenderer());
}

} // namespace Fw
