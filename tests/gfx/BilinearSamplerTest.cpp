// The sampler that draws scaled bitmaps on canvases without a filter of their own: where each
// device pixel samples, how its weights round, edges, areas that are part of the destination,
// odd sizes, and premultiplied colour kept as such.

#include "gfx/BilinearSampler.h"

#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fw::TRectF;
using TestPixels::Channel;

// Device pixels (left, top) to (left + width, top + height) of `source` mapped onto `dest`.
struct TArea {
    int Left;
    int Top;
    int Width;
    int Height;
};

std::vector<std::uint32_t> Sample(const std::vector<std::uint32_t>& pixels, int width, int height,
                                  const TRectF& source, const TRectF& dest, TArea area, bool nearest)
{
    // One word past the area holds a sentinel, so that a write beyond it shows.
    constexpr std::uint32_t SENTINEL = 0x12345678;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(area.Width) * area.Height + 1, SENTINEL);
    Fw::ResampleBilinear(pixels.data(), width, height, source, dest, area.Left, area.Top, nearest, out.data(),
                         area.Width, area.Height);
    EXPECT_EQ(out.back(), SENTINEL) << "written beyond the area";
    out.pop_back();
    return out;
}

// A whole `width` x `height` image drawn onto `dest`, sampled over all the device pixels of dest.
std::vector<std::uint32_t> SampleWhole(const std::vector<std::uint32_t>& pixels, int width, int height,
                                       const TRectF& dest, bool nearest)
{
    const TArea area{static_cast<int>(dest.Left), static_cast<int>(dest.Top), static_cast<int>(dest.Width()),
                     static_cast<int>(dest.Height())};
    return Sample(pixels, width, height, {0, 0, static_cast<float>(width), static_cast<float>(height)}, dest, area,
                  nearest);
}

// Distinct opaque pixels, so that every misplaced one shows.
std::vector<std::uint32_t> Distinct(int width, int height)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(x * 37 + 11) << 16
                             | static_cast<std::uint32_t>(y * 53 + 7) << 8 | static_cast<std::uint32_t>(x * 5 + y * 3));
    return pixels;
}

TEST(BilinearSampler, CheckerOnScaledTargetsSamplesAtDevicePixelCentres)
{
    // The checker that the canvas suite draws one to one onto device-independent pixels (2, 2) to
    // (6, 4) of targets at scales 1.5 and 2: bilinear, each device pixel mixes the two source
    // pixels on either side of its centre by distance, edge pixels extended; nearest takes the
    // pixel under its centre (either one where the centre falls on the border between two).
    constexpr int W = 4;
    constexpr int H = 2;
    const std::uint32_t light = 0xFFF0D010, dark = 0x80102060;  // dark is half transparent
    auto source = [&](int x, int y) { return (x + y) % 2 == 0 ? light : dark; };
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pixels.push_back(source(x, y));

    auto bilinear = [&](double u, double v, int shift) {
        return TestPixels::ReferenceBilinear(source, W, H, u, v, shift);
    };
    const auto under = TestPixels::PixelsUnder;

    for (const float scale : {1.5f, 2.0f})
        for (const bool nearest : {false, true}) {
            SCOPED_TRACE(std::string("scale ") + std::to_string(scale) + (nearest ? ", nearest" : ", bilinear"));
            const TRectF dest{2 * scale, 2 * scale, (2 + W) * scale, (2 + H) * scale};
            const auto out = SampleWhole(pixels, W, H, dest, nearest);
            const int outWidth = static_cast<int>(dest.Width());
            ASSERT_EQ(out.size(), static_cast<std::size_t>(std::lround(W * scale * H * scale)));
            for (std::size_t i = 0; i < out.size(); ++i) {
                const int x = static_cast<int>(i) % outWidth, y = static_cast<int>(i) / outWidth;
                const double u = (x + 0.5) / scale, v = (y + 0.5) / scale;
                if (nearest) {
                    const auto [xa, xb] = under(u, W);
                    const auto [ya, yb] = under(v, H);
                    const bool any = out[i] == source(xa, ya) || out[i] == source(xb, ya) || out[i] == source(xa, yb)
                                     || out[i] == source(xb, yb);
                    ASSERT_TRUE(any) << "pixel " << x << ", " << y << " is " << std::hex << out[i];
                    continue;
                }
                // Weights in 256ths and two roundings: within one step of the exact mix.
                for (const int shift : {24, 16, 8, 0})
                    ASSERT_NEAR(Channel(out[i], shift), bilinear(u, v, shift), 1.0)
                        << "channel at bit " << shift << " of pixel " << x << ", " << y;
            }
        }
}

TEST(BilinearSampler, WeighsInRoundedTwoHundredFiftySixths)
{
    // Black and white side by side: doubled, the centres fall a quarter and three quarters of
    // the way between them (64 and 192 256ths of white, rounded to the nearest level); halved,
    // each centre falls half way between two source pixels.
    struct TCase {
        const char* Name;
        std::vector<std::uint32_t> Pixels;
        float DestWidth;
        bool Nearest;
        std::vector<std::uint32_t> Expected;
    };
    const std::uint32_t B = 0xFF000000, W = 0xFFFFFFFF;
    const TCase cases[] = {
        {"doubled, bilinear", {B, W}, 4, false, {B, 0xFF404040, 0xFFBFBFBF, W}},
        {"doubled, nearest", {B, W}, 4, true, {B, B, W, W}},
        {"halved, bilinear", {B, W, B, W}, 2, false, {0xFF808080, 0xFF808080}},
        {"transparent to opaque red, tripled", {0, 0xFFFF0000}, 6, false,
         {0, 0, 0x55550000, 0xAAAA0000, 0xFFFF0000, 0xFFFF0000}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int width = static_cast<int>(c.Pixels.size());
        EXPECT_EQ(SampleWhole(c.Pixels, width, 1, {0, 0, c.DestWidth, 1}, c.Nearest), c.Expected);
        // The same along the other axis: rows are weighed as columns are.
        EXPECT_EQ(SampleWhole(c.Pixels, 1, width, {0, 0, 1, c.DestWidth}, c.Nearest), c.Expected);
    }
}

TEST(BilinearSampler, OneToOneCopiesEveryPixelOfOddSizes)
{
    for (const auto& [width, height] : {std::pair{1, 1}, {3, 5}, {7, 2}, {1, 9}, {13, 1}})
        for (const bool nearest : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (nearest ? ", nearest" : ""));
            const auto pixels = Distinct(width, height);
            const TRectF dest{5, 3, 5.0f + width, 3.0f + height};
            EXPECT_EQ(SampleWhole(pixels, width, height, dest, nearest), pixels);
        }
}

TEST(BilinearSampler, EdgePixelsExtendOutwards)
{
    // A 3 x 3 image tripled: the outer device pixels' centres lie beyond the outermost source
    // centres and take the edge pixels unmixed; so do device pixels outside the destination.
    const auto pixels = Distinct(3, 3);
    const TRectF dest{2, 2, 11, 11};
    const TArea area{0, 0, 13, 13};  // two device pixels beyond the destination on every side
    for (const bool nearest : {false, true}) {
        SCOPED_TRACE(nearest ? "nearest" : "bilinear");
        const auto out = Sample(pixels, 3, 3, {0, 0, 3, 3}, dest, area, nearest);
        auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y) * area.Width + x]; };
        for (const int d : {0, 1, 2, 3}) {
            SCOPED_TRACE("device pixel " + std::to_string(d) + " from the edge");
            EXPECT_EQ(at(d, d), pixels[0]);
            EXPECT_EQ(at(12 - d, d), pixels[2]);
            EXPECT_EQ(at(d, 12 - d), pixels[6]);
            EXPECT_EQ(at(12 - d, 12 - d), pixels[8]);
        }
        // The centre of the middle source pixel, at device pixel 6, is that pixel unmixed.
        EXPECT_EQ(at(6, 6), pixels[4]);
    }
}

TEST(BilinearSampler, AnAreaIsThePartOfTheWholeDrawingItCovers)
{
    // A clip leaves part of the destination: sampling only that part gives the very pixels that
    // sampling all of it gives there, at an odd size and an odd scale (13 / 5).
    constexpr int W = 5, H = 3;
    const auto pixels = Distinct(W, H);
    const TRectF source{0, 0, W, H};
    const TRectF dest{1, 2, 14, 9.8f};
    const TArea whole{1, 2, 13, 8};
    for (const TArea& part : {TArea{5, 4, 6, 3}, TArea{1, 2, 1, 1}, TArea{13, 9, 1, 1}, TArea{3, 2, 11, 8}})
        for (const bool nearest : {false, true}) {
            SCOPED_TRACE("area from " + std::to_string(part.Left) + ", " + std::to_string(part.Top)
                         + (nearest ? ", nearest" : ", bilinear"));
            const auto all = Sample(pixels, W, H, source, dest, whole, nearest);
            const auto some = Sample(pixels, W, H, source, dest, part, nearest);
            for (int y = 0; y < part.Height; ++y)
                for (int x = 0; x < part.Width; ++x)
                    ASSERT_EQ(some[static_cast<std::size_t>(y) * part.Width + x],
                              all[static_cast<std::size_t>(part.Top - whole.Top + y) * whole.Width + part.Left
                                  - whole.Left + x])
                        << "device pixel " << part.Left + x << ", " << part.Top + y;
        }
}

TEST(BilinearSampler, KeepsPremultipliedColourAndUniformImagesExact)
{
    // Premultiplied pixels of every kind, the extremes among them, scaled up and down by odd
    // factors: no channel of a mix rises above its alpha, and no lane carries into the next.
    constexpr int W = 13, H = 11;
    std::vector<std::uint32_t> pixels;
    std::uint32_t seed = 12345;
    for (int i = 0; i < W * H; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t alpha = i % 7 == 0 ? 0xFF : i % 11 == 0 ? 0 : seed >> 24;
        auto channel = [&](int shift) { return alpha == 0 ? 0u : ((seed >> shift) & 0xFF) % (alpha + 1); };
        pixels.push_back(i % 5 == 0 ? 0xFFFFFFFFu : alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0));
    }
    for (const TRectF& dest : {TRectF{0, 0, 5, 4}, TRectF{0, 0, 30.5f, 26}, TRectF{0, 0, 13, 25}}) {
        SCOPED_TRACE("onto " + std::to_string(dest.Right) + " x " + std::to_string(dest.Bottom));
        for (const std::uint32_t p : SampleWhole(pixels, W, H, dest, false))
            for (const int shift : {16, 8, 0})
                ASSERT_LE(Channel(p, shift), Channel(p, 24)) << std::hex << p;
        for (const std::uint32_t uniform : {0xFFFFFFFFu, 0x80800000u, 0x01010101u, 0u}) {
            const std::vector<std::uint32_t> flat(W * H, uniform);
            const auto out = SampleWhole(flat, W, H, dest, false);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](std::uint32_t p) { return p == uniform; }))
                << std::hex << uniform << " did not stay uniform";
        }
    }
}

} // namespace
