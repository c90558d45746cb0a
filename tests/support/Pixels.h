#pragma once

// Pixel helpers for the tests that paint: reading a render target, filling a bitmap through a
// write mapping, and the colour a premultiplied word gives over an opaque background.

#include "gfx/Bitmap.h"
#include "gfx/RenderTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace TestPixels {

constexpr std::uint32_t RGB_MASK = 0x00FFFFFF;

inline int Channel(std::uint32_t word, int shift) { return static_cast<int>(word >> shift & 0xFF); }

// The target's pixels, colour bits only, row by row.
inline std::vector<std::uint32_t> Snapshot(Fw::TRenderTarget& target)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x)
            pixels.push_back(target.PixelAt(x, y) & RGB_MASK);
    return pixels;
}

// Stores `pixel(x, y)` into every pixel of `bitmap` through a write mapping.
template <class F>
void FillBitmap(Fw::TBitmap& bitmap, F pixel)
{
    Fw::TBitmapData data;
    ASSERT_TRUE(bitmap.Map(Fw::TMapAccess::maWrite, data));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            static_cast<std::uint32_t*>(data.Data)[y * (data.Pitch / 4) + x] = pixel(x, y);
    bitmap.Unmap(data);
}

// One colour channel (at `shift`) of a premultiplied word drawn at `opacity` over an opaque
// background, a channel above the alpha counting as the alpha:
// min(c, a) * opacity + background * (1 - a * opacity / 255).
inline int Composite(std::uint32_t word, Fw::TAlphaColor background, float opacity, int shift)
{
    const double a = Channel(word, 24);
    const double c = std::min<double>(Channel(word, shift), a);
    return static_cast<int>(c * opacity + Channel(background, shift) * (1.0 - a * opacity / 255.0) + 0.5);
}

// The whole colour of Composite, as colour bits.
inline std::uint32_t Over(std::uint32_t word, Fw::TAlphaColor background, float opacity = 1)
{
    std::uint32_t out = 0;
    for (const int shift : {16, 8, 0})
        out |= static_cast<std::uint32_t>(Composite(word, background, opacity, shift)) << shift;
    return out;
}

// Succeeds if every colour channel of `a` and `b` differs by at most `tolerance`; the failure
// names both colours.
inline ::testing::AssertionResult Near(std::uint32_t a, std::uint32_t b, int tolerance = 1)
{
    for (const int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "colour " << (a & RGB_MASK) << " is not within "
                                                 << std::dec << tolerance << " of " << std::hex << (b & RGB_MASK);
    return ::testing::AssertionSuccess();
}

} // namespace TestPixels
