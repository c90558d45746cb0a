#pragma once

// Windows without a display for tests and benchmarks, composed with the renderer half of the
// running system (HeadlessPlatform.cpp), so that they draw what the real windows would.

#include "backends/headless/HeadlessBackend.h"
#include "seam/Renderer.h"

#include <memory>

namespace Fw {

// The renderer half of the running system: Cairo on Linux, GDI on Windows.
[[nodiscard]] std::unique_ptr<IRenderer> CreateSystemRenderer();

// The headless backend, its windows painting through CreateSystemRenderer's renderer.
[[nodiscard]] std::unique_ptr<THeadlessBackend> CreateHeadlessBackend();

} // namespace Fw
