// The entry of the X11 module (X11Module.h): the only symbol the module exports.

#include "backends/X11Module.h"

#include "backends/sdl/SdlBackend.h"

#include <memory>

extern "C" __attribute__((visibility("default"))) Fw::IBackend* TarrowbyCreateX11Backend(Fw::IRenderer* renderer)
{
    static_assert(std::is_same_v<decltype(&TarrowbyCreateX11Backend), Fw::TX11ModuleEntry>);
    return Fw::CreateSdlBackend(std::unique_ptr<Fw::IRenderer>(renderer)).release();
}
