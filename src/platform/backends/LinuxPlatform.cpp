// Linux: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/cairo/CairoRenderer.h"
#include "backends/sdl/SdlBackend.h"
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

} // namespace

// TARROWBY_PLATFORM=wayland or x11 picks the window system; unset, a Wayland session
// (WAYLAND_DISPLAY) gets our Wayland half and anything else X11 through SDL2. Both draw with Cairo.
std::unique_ptr<IBackend> CreatePlatformBackend()
{
    const char* forced = std::getenv("TARROWBY_PLATFORM");
    const std::string_view choice = forced != nullptr ? forced : "";
    if (choice == "wayland")
        return CreateWaylandBackend(CreateCairoRenderer(), TARROWBY_APP_ID);
    if (choice == "x11") {
        // SDL would take its Wayland driver where only WAYLAND_DISPLAY is set.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return CreateSdlBackend(CreateCairoRenderer());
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
    return CreateSdlBackend(CreateCairoRenderer());
}

} // namespace Fw
