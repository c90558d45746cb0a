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

namespace {

// Word x + y * (pitch / bytes per pixel) from `data`, in signed 32-bit arithmetic like Pitch
// itself (Map hands out no bitmap larger than that reaches). The pitch is divided by a shift,
// which rounds down: the same as the division for every pitch that is not negative or is a whole
// number of pixels, that is for every record a map fills, at a quarter of the cost.
std::uint32_t* PixelAddress(void* data, std::int32_t pitch, int x, int y)
{
    const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(x)
                                                 + static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(pitch >> 2));
    return static_cast<std::uint32_t*>(data) + index;
}

// Every format but the bitmaps' own, and the error for pfUnknown, away from the path that a run
// takes 30 million times.
[[gnu::noinline, gnu::cold]] void SetConvertedPixel(const TBitmapData& data, int x, int y, TAlphaColor color)
{
    const std::uint32_t word = AlphaColorToPixel(color, data.PixelFormat);
    *PixelAddress(data.Data, data.Pitch, x, y) = word;
}

} // namespace

// Kept out of line on purpose: one real call per pixel is what this accessor costs its callers.
// Its own work is held to what each call must do, because next to a call this cheap every extra
// instruction shows: a call to the conversion helper, an exact signed division of the pitch or
// 64-bit index arithmetic each cost a run a tenth of its time or more.
[[gnu::noinline]] void TBitmapData::SetPixel(int x, int y, TAlphaColor color)
{
    // Converting into pfA8R8G8B8, the bitmaps' own format, keeps the colour as it is.
    if (PixelFormat != TPixelFormat::pfA8R8G8B8) [[unlikely]] {
        SetConvertedPixel(*this, x, y, color);
        return;
    }
    *PixelAddress(Data, Pitch, x, y) = color;
}

} // namespace Fw
