#pragma once

#include "gfx/PixelFormat.h"
#include "gfx/Types.h"

#include <cstdint>

namespace Fw {

enum class TMapAccess : std::uint8_t { maRead = 0, maWrite = 1, maReadWrite = 2 };

// What a map of a bitmap hands out: valid from a successful TBitmap::Map until the Unmap.
struct TBitmapData {
    TPixelFormat PixelFormat = TPixelFormat::pfUnknown;
    void* Data = nullptr;       // first byte of pixel (0, 0); nullptr when not mapped
    std::int32_t Pitch = 0;     // bytes from the start of one row to the start of the next
    TMapAccess Access = TMapAccess::maRead;

    // Stores `color`, converted into PixelFormat, at pixel (x, y): x words into the row that
    // begins y * Pitch bytes from Data, which for a pitch of whole pixels (every pitch a map
    // fills in) is word x + y * (Pitch / bytes per pixel). No bounds check; deliberately one
    // out-of-line call per pixel. Raises EBitmapError for pfUnknown (a record never mapped).
    void SetPixel(int x, int y, TAlphaColor color);
};

} // namespace Fw
