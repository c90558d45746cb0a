#pragma once

#include "seam/Renderer.h"

#include <memory>

namespace Fw {

// The renderer half on Cairo: render targets of Cairo image surfaces, their canvas TCairoCanvas,
// and the fonts that its text is found in (Fonts.h) made ready at start.
[[nodiscard]] std::unique_ptr<IRenderer> CreateCairoRenderer();

} // namespace Fw
