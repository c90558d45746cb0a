#pragma once

#include "seam/Renderer.h"

#include <memory>

struct HDC__;

namespace Fw {

// The renderer half on GDI: render targets of DIB sections and their canvas TGdiCanvas. Text is in
// the system's default UI font, which needs no start-up step.
[[nodiscard]] std::unique_ptr<IRenderer> CreateGdiRenderer();

// Copies what `target`, a render target of this renderer's own memory, shows onto the device
// context `dc` of a window, at its top left corner. How the Windows platform half presents.
void PresentGdiTarget(TRenderTarget& target, HDC__* dc);

} // namespace Fw
