#pragma once

// The X11 half of the Linux platform (SDL2 with its X11 driver) is a module of its own, loaded
// only when the program runs on X11: linked into the program, SDL2 would map its audio, EGL and
// gbm libraries into every process, a Wayland one included. The module holds the SDL platform
// half alone and takes the framework under it (core, gfx, the AT-SPI bridge) from the program
// that loads it, so that a process holds one copy of the framework's state. Beyond those symbols
// the program and the module share this header: the entry point and the stamp of the interface
// the module was built against.

#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <cstdint>

namespace Fw {

// The module's file name, in the build tree and in the folder it is installed in.
inline constexpr char X11_MODULE_FILE[] = "tarrowby-x11.so";

// The name of the module's entry: it takes ownership of `renderer` and returns a new backend,
// which the caller owns, or raises EPlatformError as CreateSdlBackend does.
inline constexpr char X11_MODULE_ENTRY[] = "TarrowbyCreateX11Backend";
using TX11ModuleEntry = IBackend* (*)(IRenderer* renderer);

// The stamp of the interface between the program and the module (X11ModuleStamp.h: a hash of the
// framework headers the module is compiled against and of the compiler) is carried by the module
// as an ELF note, so that the program reads it from the file and refuses a module of another
// build before any of the module's code runs, or its symbols are looked up.
inline constexpr char X11_MODULE_NOTE_NAME[] = "Tarrowby";
inline constexpr std::uint32_t X11_MODULE_NOTE_TYPE = 1;
inline constexpr std::size_t X11_MODULE_STAMP_LENGTH = 16;  // hexadecimal digits

// The note as it lies in the file (the ELF note layout: three 32-bit words, then the name and the
// stamp, each NUL-terminated and padded to four bytes).
struct TX11ModuleNote {
    std::uint32_t NameSize = sizeof X11_MODULE_NOTE_NAME;
    std::uint32_t StampSize = X11_MODULE_STAMP_LENGTH + 1;
    std::uint32_t Type = X11_MODULE_NOTE_TYPE;
    char Name[(sizeof X11_MODULE_NOTE_NAME + 3) / 4 * 4] = {};
    char Stamp[(X11_MODULE_STAMP_LENGTH + 1 + 3) / 4 * 4] = {};
};

// The note of a module stamped with `stamp` (X11_MODULE_STAMP_LENGTH characters).
[[nodiscard]] consteval TX11ModuleNote MakeX11ModuleNote(const char (&stamp)[X11_MODULE_STAMP_LENGTH + 1])
{
    TX11ModuleNote note;
    for (std::size_t i = 0; i < sizeof X11_MODULE_NOTE_NAME; ++i)
        note.Name[i] = X11_MODULE_NOTE_NAME[i];
    for (std::size_t i = 0; i < X11_MODULE_STAMP_LENGTH; ++i)
        note.Stamp[i] = stamp[i];
    return note;
}

} // namespace Fw
