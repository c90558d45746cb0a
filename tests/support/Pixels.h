#pragma once

// Pixel helpers for the tests that paint: reading a render target, filling a bitmap through a
// write mapping, and the colour a premultiplied word gives over an opaque background.

#include "gfx/Bitmap.h"
#include "gfx/RenderTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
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

// What bilinear filtering gives for channel `shift` at (u, v), in source pixels with pixel centres
// at halves, of a `width` x `height` image whose pixels `source(x, y)` gives, edge pixels extended.
template <class F>
double ReferenceBilinear(F source, int width, int height, double u, double v, int shift)
{
    const double x = std::clamp(u - 0.5, 0.0, width - 1.0);
    const double y = std::clamp(v - 0.5, 0.0, height - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const double fx = x - x0, fy = y - y0;
    auto c = [&](int sx, int sy) { return static_cast<double>(Channel(source(sx, sy), shift)); };
    const double top = c(x0, y0) + (c(x1, y0) - c(x0, y0)) * fx;
    const double bottom = c(x0, y1) + (c(x1, y1) - c(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

// The source pixels, along an axis of `size` pixels, whose area holds `centre`: one (twice), or
// the two on either side where it lies on their border.
inline std::pair<int, int> PixelsUnder(double centre, int size)
{
    const double nearest = std::round(centre);
    if (std::fabs(centre - nearest) < 1e-3)
        return {std::clamp(static_cast<int>(nearest) - 1, 0, size - 1), std::clamp(static_cast<int>(nearest), 0, size - 1)};
    const int pixel = std::clamp(static_cast<int>(std::floor(centre)), 0, size - 1);
    return {pixel, pixel};
}

} // namespace TestPixels
