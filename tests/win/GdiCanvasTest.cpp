// The GDI canvas, drawn into a DIB render target and checked pixel by pixel.

#include "backends/Renderer.h"
#include "gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fw::TAlphaColor;
using Fw::TRectF;
namespace TAlphaColors = Fw::TAlphaColors;

constexpr TAlphaColor SENTINEL = 0xFF13579B;
constexpr TAlphaColor BACKGROUND = 0xFFF0F0F0;

struct TRgb {
    int R, G, B;
};

TRgb RgbOf(std::uint32_t word)
{
    return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF), static_cast<int>(word & 0xFF)};
}

// Fails unless each channel of `word` is within `tolerance` of `expected`.
::testing::AssertionResult Near(std::uint32_t word, TRgb expected, int tolerance = 2)
{
    const TRgb got = RgbOf(word);
    if (std::abs(got.R - expected.R) <= tolerance && std::abs(got.G - expected.G) <= tolerance
        && std::abs(got.B - expected.B) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.R << ", " << got.G << ", " << got.B << "), expected ("
                                         << expected.R << ", " << expected.G << ", " << expected.B << ") +-"
                                         << tolerance;
}

bool SameRgb(std::uint32_t a, std::uint32_t b)
{
    return (a & 0xFFFFFF) == (b & 0xFFFFFF);
}

// Premultiplied `word` over an opaque `background`, a channel above the alpha read as the alpha.
TRgb Over(std::uint32_t word, TAlphaColor background)
{
    const int a = static_cast<int>(word >> 24);
    auto channel = [&](int shift) {
        const int c = std::min(static_cast<int>((word >> shift) & 0xFF), a);
        const int bg = static_cast<int>((background >> shift) & 0xFF);
        return c + bg * (255 - a) / 255;
    };
    return {channel(16), channel(8), channel(0)};
}

// A bitmap whose pixels are `words`, row by row, committed through a write mapping.
std::unique_ptr<Fw::TBitmap> MakeBitmap(int width, int height, const std::vector<std::uint32_t>& words)
{
    auto bitmap = std::make_unique<Fw::TBitmap>(width, height);
    Fw::TBitmapData data;
    EXPECT_TRUE(bitmap->Map(Fw::TMapAccess::maWrite, data));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            static_cast<std::uint32_t*>(data.Data)[y * (data.Pitch / 4) + x] = words[y * width + x];
    bitmap->Unmap(data);
    return bitmap;
}

class GdiCanvas : public ::testing::Test {
protected:
    void Start(int width, int height, TAlphaColor background = SENTINEL)
    {
        FTarget = Fw::CreateRenderTarget(width, height);
        Canvas().FillRect({0, 0, static_cast<float>(width), static_cast<float>(height)}, background);
    }
    Fw::TCanvas& Canvas() { return FTarget->Canvas(); }
    std::uint32_t At(int x, int y) { return FTarget->PixelAt(x, y); }
    // Rows and columns, within the target, that hold a pixel unlike `background`.
    struct TInk {
        int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
        [[nodiscard]] bool Any() const { return Right >= 0; }
    };
    TInk InkOf(TAlphaColor background)
    {
        TInk ink;
        for (int y = 0; y < FTarget->Height(); ++y)
            for (int x = 0; x < FTarget->Width(); ++x)
                if (!SameRgb(At(x, y), background)) {
                    ink.Left = std::min(ink.Left, x);
                    ink.Right = std::max(ink.Right, x);
                    ink.Top = std::min(ink.Top, y);
                    ink.Bottom = std::max(ink.Bottom, y);
                }
        return ink;
    }

    std::unique_ptr<Fw::TRenderTarget> FTarget;
};

TEST_F(GdiCanvas, DrawBitmapBlendsPremultipliedPixelsWithChannelsAboveAlphaReadAsTheAlpha)
{
    struct Case {
        const char* name;
        std::uint32_t word;
    };
    const std::vector<Case> cases = {
        {"the program's fill, red above its alpha", 0x80FF0000},
        {"opaque blue", 0xFF0000FF},
        {"valid half-transparent grey", 0x40202020},
        {"fully transparent", 0x00000000},
        {"no alpha but colour", 0x00FF00FF},
        {"every channel above a small alpha", 0x10FFFFFF},
    };
    std::vector<std::uint32_t> words;
    for (const auto& c : cases)
        words.push_back(c.word);
    const auto bitmap = MakeBitmap(static_cast<int>(words.size()), 1, words);

    Start(static_cast<int>(words.size()), 1, BACKGROUND);
    const TRectF all{0, 0, static_cast<float>(words.size()), 1};
    Canvas().DrawBitmap(*bitmap, all, all, 1.0f, false);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(Near(At(static_cast<int>(i), 0), Over(cases[i].word, BACKGROUND)));
    }
    // Drawing reads the bitmap; its stored words stay as they were.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(bitmap->Pixels()[i], cases[i].word);
}

TEST_F(GdiCanvas, DrawBitmapPutsCornerPixelsOnTheDestinationCornersAtOneToOne)
{
    constexpr int W = 640;
    constexpr int H = 480;
    std::vector<std::uint32_t> words(W * H, 0xFF00FF00);
    words.front() = 0xFFFF0000;
    words.back() = 0xFF0000FF;
    const auto bitmap = MakeBitmap(W, H, words);

    Start(W + 20, H + 20);
    Canvas().Translate(5, 7);
    Canvas().DrawBitmap(*bitmap, {0, 0, W, H}, {0, 0, W, H}, 1.0f, false);
    EXPECT_TRUE(SameRgb(At(5, 7), 0xFF0000));
    EXPECT_TRUE(SameRgb(At(5 + W - 1, 7 + H - 1), 0x0000FF));
    EXPECT_TRUE(SameRgb(At(6, 7), 0x00FF00));
    // Nothing beyond the destination rectangle.
    EXPECT_TRUE(SameRgb(At(4, 7), SENTINEL));
    EXPECT_TRUE(SameRgb(At(5, 6), SENTINEL));
    EXPECT_TRUE(SameRgb(At(5 + W, 7 + H - 1), SENTINEL));
    EXPECT_TRUE(SameRgb(At(5 + W - 1, 7 + H), SENTINEL));
}

TEST_F(GdiCanvas, DrawBitmapShowsNewPixelsOnceTheyAreCommittedByUnmap)
{
    const auto bitmap = MakeBitmap(2, 2, std::vector<std::uint32_t>(4, 0xFFFF0000));
    Start(2, 2);
    const TRectF all{0, 0, 2, 2};
    Canvas().DrawBitmap(*bitmap, all, all, 1.0f, false);
    ASSERT_TRUE(SameRgb(At(1, 1), 0xFF0000));

    Fw::TBitmapData data;
    ASSERT_TRUE(bitmap->Map(Fw::TMapAccess::maWrite, data));
    std::fill_n(static_cast<std::uint32_t*>(data.Data), 4, 0xFF0000FFu);
    // Still mapped: the stores are not committed, so a repaint shows the picture it had.
    Canvas().DrawBitmap(*bitmap, all, all, 1.0f, false);
    EXPECT_TRUE(SameRgb(At(1, 1), 0xFF0000));
    bitmap->Unmap(data);
    Canvas().DrawBitmap(*bitmap, all, all, 1.0f, false);
    EXPECT_TRUE(SameRgb(At(1, 1), 0x0000FF));
}

TEST_F(GdiCanvas, DrawBitmapScalesByOpacity)
{
    const auto bitmap = MakeBitmap(1, 1, {0xFFFF0000});
    Start(1, 1, TAlphaColors::White);
    Canvas().DrawBitmap(*bitmap, {0, 0, 1, 1}, {0, 0, 1, 1}, 0.5f, true);
    EXPECT_TRUE(Near(At(0, 0), {255, 127, 127}));
}

TEST_F(GdiCanvas, DrawBitmapFiltersWhenScaledUnlessHighSpeed)
{
    const auto bitmap = MakeBitmap(2, 1, {0xFF000000, 0xFFFFFFFF});
    for (const bool highSpeed : {true, false}) {
        SCOPED_TRACE(highSpeed ? "high speed" : "filtered");
        Start(8, 1);
        Canvas().DrawBitmap(*bitmap, {0, 0, 2, 1}, {0, 0, 8, 1}, 1.0f, highSpeed);
        int between = 0;
        int previous = -1;
        for (int x = 0; x < 8; ++x) {
            const TRgb rgb = RgbOf(At(x, 0));
            EXPECT_EQ(rgb.R, rgb.B) << "x " << x;  // grey, no sentinel left
            EXPECT_GE(rgb.R, previous) << "x " << x;
            previous = rgb.R;
            between += rgb.R > 8 && rgb.R < 247;
        }
        EXPECT_TRUE(SameRgb(At(0, 0), 0x000000));
        EXPECT_TRUE(SameRgb(At(7, 0), 0xFFFFFF));
        if (highSpeed)
            EXPECT_EQ(between, 0);
        else
            EXPECT_GE(between, 2);
    }
}

TEST_F(GdiCanvas, FillRectBlendsByAlphaAndRoundsCornersWithinItsEdges)
{
    Start(30, 30, TAlphaColors::White);
    Canvas().FillRect({0, 0, 10, 10}, 0x80FF0000);
    EXPECT_TRUE(Near(At(5, 5), {255, 127, 127}));
    EXPECT_TRUE(SameRgb(At(10, 5), 0xFFFFFF));

    Canvas().FillRect({10, 10, 30, 30}, 0xFF000000, 5);
    EXPECT_TRUE(SameRgb(At(20, 20), 0x000000));
    for (const auto& [x, y] : {std::pair{10, 20}, {29, 20}, {20, 10}, {20, 29}})
        EXPECT_TRUE(SameRgb(At(x, y), 0x000000)) << "edge " << x << ", " << y;
    for (const auto& [x, y] : {std::pair{10, 10}, {29, 10}, {10, 29}, {29, 29}})
        EXPECT_TRUE(SameRgb(At(x, y), 0xFFFFFF)) << "corner " << x << ", " << y;
    EXPECT_TRUE(SameRgb(At(9, 20), 0xFFFFFF));
    EXPECT_TRUE(SameRgb(At(20, 9), 0xFFFFFF));
}

TEST_F(GdiCanvas, StrokeRectDrawsItsThicknessInsideTheEdges)
{
    Start(20, 20, TAlphaColors::White);
    Canvas().StrokeRect({2, 2, 18, 18}, 0xFF000000, 2);
    for (const int x : {2, 3, 16, 17})
        EXPECT_TRUE(SameRgb(At(x, 10), 0x000000)) << "x " << x;
    for (const int x : {1, 4, 15, 18})
        EXPECT_TRUE(SameRgb(At(x, 10), 0xFFFFFF)) << "x " << x;
    EXPECT_TRUE(SameRgb(At(10, 2), 0x000000));
    EXPECT_TRUE(SameRgb(At(10, 17), 0x000000));
    EXPECT_TRUE(SameRgb(At(10, 10), 0xFFFFFF));
}

TEST_F(GdiCanvas, TranslateAndClipHoldUntilRestore)
{
    Start(40, 40, TAlphaColors::White);
    Canvas().Save();
    Canvas().Translate(10, 10);
    Canvas().IntersectClip({0, 0, 5, 5});
    Canvas().FillRect({-10, -10, 30, 30}, 0xFF000000);
    Canvas().Restore();
    EXPECT_EQ(InkOf(TAlphaColors::White).Left, 10);
    EXPECT_EQ(InkOf(TAlphaColors::White).Right, 14);
    EXPECT_EQ(InkOf(TAlphaColors::White).Bottom, 14);

    Canvas().FillRect({30, 30, 32, 32}, 0xFF0000FF);
    EXPECT_TRUE(SameRgb(At(31, 31), 0x0000FF));
    EXPECT_TRUE(SameRgb(At(32, 32), 0xFFFFFF));
}

TEST_F(GdiCanvas, FillTextPutsInkInItsRectByLayout)
{
    const Fw::TFontSpec font{"", 14};
    const TRectF rect{10, 20, 210, 35};

    Start(240, 60, TAlphaColors::White);
    Canvas().FillText(rect, "", font, TAlphaColors::Black, {});
    EXPECT_FALSE(InkOf(TAlphaColors::White).Any());

    Canvas().FillText(rect, "Label1 09:05:03 007", font, TAlphaColors::Black,
                      {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, true});
    const auto left = InkOf(TAlphaColors::White);
    ASSERT_TRUE(left.Any());
    EXPECT_GE(left.Left, 10);
    EXPECT_LE(left.Left, 14);
    EXPECT_LE(left.Right, 209);
    // Centred on the rectangle's middle row (27.5), a 14-pixel font's ink about 10 rows tall.
    EXPECT_NEAR((left.Top + left.Bottom) / 2.0, 27.5, 3.0);
    EXPECT_GE(left.Bottom - left.Top, 8);
    EXPECT_LE(left.Bottom - left.Top, 16);

    Start(240, 60, TAlphaColors::White);
    Canvas().FillText(rect, "Label1 09:05:03 007", font, TAlphaColors::Black,
                      {Fw::TTextAlign::Trailing, Fw::TTextAlign::Center, false});
    const auto right = InkOf(TAlphaColors::White);
    EXPECT_GE(right.Right, 205);
    EXPECT_LE(right.Right, 209);
    EXPECT_EQ(right.Right - right.Left, left.Right - left.Left);

    Start(240, 60, TAlphaColors::White);
    Canvas().FillText(rect, "Label1 09:05:03 007", {"", 28}, TAlphaColors::Black,
                      {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, false});
    EXPECT_GT(InkOf(TAlphaColors::White).Bottom - InkOf(TAlphaColors::White).Top, left.Bottom - left.Top + 5);
}

} // namespace
