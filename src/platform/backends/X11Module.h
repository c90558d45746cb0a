#pragma once

// The X11 half of the Linux platform (SDL2 with its X11 driver) is a module of its own, loaded
// only when the program runs on X11: linked into the program, SDL2 would map its audio, EGL and
// gbm libraries into every process, a Wayland one included. The program and the module share
// this entry point and nothing else.

#include "seam/Backend.h"
#include "seam/Renderer.h"

namespace Fw {

// The module's file name, found beside the program in the build tree and in the program's own
// library folder once installed.
inline constexpr char X11_MODULE_FILE[] = "tarrowby-x11.so";

// The name of the module's entry: it takes ownership of `renderer` and returns a new backend,
// which the caller owns, or raises EPlatformError as CreateSdlBackend does.
inline constexpr char X11_MODULE_ENTRY[] = "TarrowbyCreateX11Backend";
using TX11ModuleEntry = IBackend* (*)(IRenderer* renderer);

} // namespace Fw
