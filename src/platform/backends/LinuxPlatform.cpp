// Linux: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/cairo/CairoRenderer.h"
#include "backends/sdl/SdlBackend.h"

namespace Fw {

std::unique_ptr<IBackend> CreatePlatformBackend()
{
    // X11 through SDL2, drawn by Cairo.
    return CreateSdlBackend(CreateCairoRenderer());
}

} // namespace Fw
