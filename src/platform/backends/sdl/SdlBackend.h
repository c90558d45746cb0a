#pragma once

#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <memory>

namespace Fw {

// The platform half on SDL2 (its X11 driver, or its Wayland one where asked for): windows, input,
// the message loop; errors are shown in the framework's own box. Windows paint through `renderer`,
// which the backend owns.
// Raises EPlatformError, naming the display, if no display can be opened.
[[nodiscard]] std::unique_ptr<IBackend> CreateSdlBackend(std::unique_ptr<IRenderer> renderer);

} // namespace Fw
