// Tests: the headless platform half paired with the renderer half of the running system.

#include "backends/HeadlessPlatform.h"

#ifdef _WIN32
#include "backends/gdi/GdiRenderer.h"
#else
#include "backends/cairo/CairoRenderer.h"
#endif

namespace Fw {

std::unique_ptr<IRenderer> CreateSystemRenderer()
{
#ifdef _WIN32
    return CreateGdiRenderer();
#else
    return CreateCairoRenderer();
#endif
}

std::unique_ptr<THeadlessBackend> CreateHeadlessBackend()
{
    return std::make_unique<THeadlessBackend>(CreateSystemRenderer());
}

} // namespace Fw
