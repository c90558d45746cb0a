#pragma once

// The window backend of the running system, composed of its platform half and its renderer half
// in one file per platform (LinuxPlatform.cpp, WindowsPlatform.cpp). Only programs link it
// (target fw_platform); the framework's libraries and their tests never do.

#include "seam/Backend.h"

#include <memory>

namespace Fw {

// The backend of the running system: our X11 or Wayland half with Cairo on Linux, Win32 with GDI
// on Windows. Raises EPlatformError if the window system cannot be reached.
[[nodiscard]] std::unique_ptr<IBackend> CreatePlatformBackend();

} // namespace Fw
