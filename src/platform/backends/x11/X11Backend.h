#pragma once

#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <memory>

namespace Fw {

// The platform half on X11, a client of the X server on xcb of our own over the Linux loop
// (backends/linux): windows as ICCCM and EWMH ask, keys through XKB, the pixels painted by
// `renderer`, which the backend owns, and put through MIT-SHM where it can be had. The framework
// shows its own box for errors. Raises EPlatformError, naming the display, if no X server answers.
[[nodiscard]] std::unique_ptr<IBackend> CreateX11Backend(std::unique_ptr<IRenderer> renderer);

} // namespace Fw
