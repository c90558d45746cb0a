#pragma once

#include "gfx/Types.h"

#include <cstdint>

namespace Fw {

// Layout of one pixel in memory. Only pfA8R8G8B8 is used for bitmaps; pfA8B8G8R8 exists so
// that colour conversion is a real step of SetPixel, not an assumption.
enum class TPixelFormat : std::uint8_t { pfUnknown, pfA8R8G8B8, pfA8B8G8R8 };

// Bytes one pixel takes in every pixel format above but pfUnknown.
constexpr int BYTES_PER_PIXEL = 4;

// Converts a colour into the word that `format` stores for it; raises EBitmapError for pfUnknown.
[[nodiscard]] std::uint32_t AlphaColorToPixel(TAlphaColor color, TPixelFormat format);

} // namespace Fw
