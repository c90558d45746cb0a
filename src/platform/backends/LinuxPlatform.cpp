// Linux: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/X11ModuleLoader.h"
#include "backends/X11ModuleStamp.h"
#include "backends/cairo/CairoRenderer.h"
#include "backends/wayland/WaylandBackend.h"
#include "core/Exceptions.h"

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
std::unique_ptr<IBackend> CreateX11Backend(std::unique_ptr<IRenderer> renderer)
{
    const TX11ModulePlaces places{TARROWBY_X11_MODULE_INSTALLED, TARROWBY_BUILD_TREE, TARROWBY_X11_MODULE_BUILT};
    const TX11ModuleEntry entry = LoadX11Module(ChooseX11Module(RunningProgramFile(), places), X11_MODULE_STAMP);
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
