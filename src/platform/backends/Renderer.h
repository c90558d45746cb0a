#pragma once

// The renderer half of the seam: what the canvas library of the running system (Cairo,
// or GDI) supplies. Window backends paint through it; it knows nothing of windows.

#include "gfx/RenderTarget.h"

#include <memory>

namespace Fw {

// Makes a render target of this system's canvas, `width` x `height` device pixels, whose canvas
// takes device-independent coordinates and draws them `scale` times larger. Raises
// EPlatformError if the drawing surface cannot be made.
[[nodiscard]] std::unique_ptr<TRenderTarget> CreateRenderTarget(int width, int height, float scale = 1);

} // namespace Fw
