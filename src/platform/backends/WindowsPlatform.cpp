// Windows: the platform half and the renderer half that the program runs on, paired here and
// nowhere else.

#include "backends/PlatformBackend.h"

#include "backends/gdi/GdiRenderer.h"
#include "backends/win32/Win32Backend.h"

namespace Fw {

std::unique_ptr<IBackend> CreatePlatformBackend()
{
    // Win32 windows, drawn and presented by GDI.
    return CreateWin32Backend(CreateGdiRenderer(), &PresentGdiTarget);
}

} // namespace Fw
