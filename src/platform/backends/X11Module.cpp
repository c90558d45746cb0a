// The entry of the X11 module (X11Module.h), the only symbol the module exports (X11Module.map),
// and the note that stamps the module with the interface it was built against.

#include "backends/X11Module.h"

#include "backends/X11ModuleStamp.h"
#include "backends/sdl/SdlBackend.h"

#include <memory>

namespace {

// In a note section of its own, which the linker puts in a PT_NOTE segment for the program to find.
[[gnu::section(".note.tarrowby"), gnu::used]] alignas(4) constexpr Fw::TX11ModuleNote STAMP_NOTE =
    Fw::MakeX11ModuleNote(Fw::X11_MODULE_STAMP);

} // namespace

extern "C" Fw::IBackend* TarrowbyCreateX11Backend(Fw::IRenderer* renderer)
{
    static_assert(std::is_same_v<decltype(&TarrowbyCreateX11Backend), Fw::TX11ModuleEntry>);
    return Fw::CreateSdlBackend(std::unique_ptr<Fw::IRenderer>(renderer)).release();
}
