#include "gfx/Bitmap.h"

#include "core/Exceptions.h"

namespace Fw {

std::uint32_t AlphaColorToPixel(TAlphaColor color, TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::pfA8R8G8B8:
        return color;
    case TPixelFormat::pfA8B8G8R8:
        return (color & 0xFF00FF00u) | ((color >> 16) & 0xFFu) | ((color & 0xFFu) << 16);
    case TPixelFormat::pfUnknown:
        break;
    }
    throw EBitmapError("Cannot store a colour in an unknown pixel format");
}

// Kept out of line on purpose: one real call per pixel is what this accessor costs its callers.
[[gnu::noinline]] void TBitmapData::SetPixel(int x, int y, TAlphaColor color)
{
    const std::uint32_t word = AlphaColorToPixel(color, PixelFormat);
    const std::int32_t wordsPerRow = Pitch / BYTES_PER_PIXEL;
    static_cast<std::uint32_t*>(Data)[x + static_cast<std::ptrdiff_t>(y) * wordsPerRow] = word;
}

} // namespace Fw
