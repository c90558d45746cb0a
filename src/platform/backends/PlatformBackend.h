#pragma once

// The window backend of the running system. Only programs link it (target fw_platform); the
// framework's libraries and their tests never do.

#include "backends/Backend.h"

#include <memory>

namespace Fw {

// The backend of the running system (SDL2 on Linux, Win32 on Windows). Raises EPlatformError if
// the window system cannot be reached.
[[nodiscard]] std::unique_ptr<IBackend> CreatePlatformBackend();

} // namespace Fw
