#pragma once

#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <memory>
#include <string>

namespace Fw {

// The platform half on Wayland, a client of the compositor of our own: windows decorated by
// libdecor (or by the compositor, where it offers to), keys through the compositor's keymap,
// the pixels painted by `renderer`, which the backend owns, into shared-memory buffers. `appId`
// names the program to the compositor (the desktop entry's id). Raises EPlatformError, naming
// the display, if no compositor answers.
[[nodiscard]] std::unique_ptr<IBackend> CreateWaylandBackend(std::unique_ptr<IRenderer> renderer,
                                                             const std::string& appId);

} // namespace Fw
