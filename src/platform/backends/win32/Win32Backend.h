#pragma once

#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <memory>

struct HDC__;

namespace Fw {

// Copies a render target's picture onto a window's device context. The renderer knows how; the
// composition of the platform hands it over with the renderer it pairs the windows with.
using TPresentFunction = void (*)(TRenderTarget& target, HDC__* dc);

// The platform half on Win32: windows, input, the message loop and message boxes. Windows paint
// into render targets of `renderer` and show them through `present`.
[[nodiscard]] std::unique_ptr<IBackend> CreateWin32Backend(std::unique_ptr<IRenderer> renderer,
                                                           TPresentFunction present);

} // namespace Fw
