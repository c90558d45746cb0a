// The canvas of the running system, drawn headless into a render target that starts filled with
// a sentinel colour: bitmap compositing, placement, repeatability, and where text puts its ink.

#include "backends/Renderer.h"
#include "gfx/Bitmap.h"
#include "gfx/Canvas.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fw::TAlphaColor;
using Fw::TBitmap;
using Fw::TRectF;

using TestPixels::Channel;
using TestPixels::Composite;
using TestPixels::RGB_MASK;
using TestPixels::Snapshot;

// A render target filled with an opaque sentinel colour.
std::unique_ptr<Fw::TRenderTarget> MakeTarget(int width, int height, TAlphaColor sentinel)
{
    auto target = Fw::CreateRenderTarget(width, height);
    target->Canvas().FillRect({0, 0, static_cast<float>(width), static_cast<float>(height)}, sentinel);
    return target;
}

std::vector<std::uint32_t> Words(const TBitmap& bitmap)
{
    const std::uint32_t* p = bitmap.Pixels();
    return {p, p + static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height())};
}

TEST(CanvasDrawBitmap, CompositesPremultipliedWordsOverTheBackground)
{
    struct Case {
        const char* name;
        std::uint32_t word;
        TAlphaColor background;
        float opacity;
    };
    const Case cases[] = {
        {"the fill word over a dark colour", 0x80FF0000, 0xFF204060, 1.0f},
        {"the fill word over white", 0x80FF0000, 0xFFFFFFFF, 1.0f},
        {"the fill word over black", 0x80FF0000, 0xFF000000, 1.0f},
        {"every channel above alpha", 0x40FF8041, 0xFF808080, 1.0f},
        {"valid premultiplied colour", 0x80402010, 0xFF102030, 1.0f},
        {"opaque colour", 0xFF0A80F0, 0xFF000000, 1.0f},
        {"transparent pixels leave the background", 0x00000000, 0xFF306090, 1.0f},
        {"half opacity halves an opaque colour", 0xFFFF0000, 0xFF0000FF, 0.5f},
        {"half opacity halves the fill word", 0x80FF0000, 0xFF204060, 0.5f},
    };
    constexpr TAlphaColor SENTINEL = 0xFF13579B;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap(4, 3);
        TestPixels::FillBitmap(bitmap, [&](int, int) { return c.word; });
        const auto words = Words(bitmap);
        auto target = MakeTarget(10, 8, SENTINEL);
        const TRectF dest{2, 2, 6, 5};
        target->Canvas().FillRect(dest, c.background);
        target->Canvas().DrawBitmap(bitmap, {0, 0, 4, 3}, dest, c.opacity, false);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const std::uint32_t got = target->PixelAt(x, y);
                if (!dest.Contains({x + 0.5f, y + 0.5f})) {
                    ASSERT_EQ(got & RGB_MASK, SENTINEL & RGB_MASK) << "outside the destination at " << x << ", " << y;
                    continue;
                }
                for (int shift : {16, 8, 0})
                    ASSERT_NEAR(Channel(got, shift), Composite(c.word, c.background, c.opacity, shift), 1)
                        << "channel at bit " << shift << " of pixel " << x << ", " << y;
            }
        EXPECT_EQ(Words(bitmap), words) << "drawing changed the bitmap";
    }
}

// An opaque colour that differs for every pixel of a small bitmap.
std::uint32_t Distinct(int x, int y)
{
    return 0xFF000000u | static_cast<std::uint32_t>(x * 20 + 10) << 16 | static_cast<std::uint32_t>(y * 30 + 5) << 8 | 0x5A;
}

TEST(CanvasDrawBitmap, Placement)
{
    struct Case {
        const char* name;
        TRectF source;
        TRectF dest;
        bool highSpeed;
        // The source pixel expected at destination pixel (x, y), counted from dest's corner.
        int (*sourceX)(int);
        int (*sourceY)(int);
    };
    const Case cases[] = {
        {"one to one, filtered", {0, 0, 8, 6}, {3, 2, 11, 8}, false, [](int x) { return x; }, [](int y) { return y; }},
        {"one to one, nearest", {0, 0, 8, 6}, {3, 2, 11, 8}, true, [](int x) { return x; }, [](int y) { return y; }},
        {"part of the source", {2, 1, 6, 4}, {0, 0, 4, 3}, false, [](int x) { return x + 2; }, [](int y) { return y + 1; }},
        {"doubled, nearest", {0, 0, 8, 6}, {0, 0, 16, 12}, true, [](int x) { return x / 2; }, [](int y) { return y / 2; }},
    };
    constexpr TAlphaColor SENTINEL = 0xFF13579B;
    TBitmap bitmap(8, 6);
    TestPixels::FillBitmap(bitmap, Distinct);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeTarget(16, 12, SENTINEL);
        target->Canvas().DrawBitmap(bitmap, c.source, c.dest, 1.0f, c.highSpeed);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint32_t got = target->PixelAt(x, y) & RGB_MASK;
                if (!c.dest.Contains({x + 0.5f, y + 0.5f})) {
                    ASSERT_EQ(got, SENTINEL & RGB_MASK) << "outside the destination at " << x << ", " << y;
                    continue;
                }
                const int dx = x - static_cast<int>(c.dest.Left);
                const int dy = y - static_cast<int>(c.dest.Top);
                ASSERT_EQ(got, Distinct(c.sourceX(dx), c.sourceY(dy)) & RGB_MASK) << "pixel " << x << ", " << y;
            }
    }
}

TEST(CanvasDrawBitmap, CornersLandOneToOneOnTheDestinationCorners)
{
    constexpr int W = 64;
    constexpr int H = 48;
    TBitmap bitmap(W, H);
    const std::uint32_t topLeft = 0xFFFF0000, topRight = 0xFF00FF00, bottomLeft = 0xFF0000FF, bottomRight = 0xFFFFFF00;
    TestPixels::FillBitmap(bitmap, [&](int x, int y) {
        if (x == 0 && y == 0) return topLeft;
        if (x == W - 1 && y == 0) return topRight;
        if (x == 0 && y == H - 1) return bottomLeft;
        if (x == W - 1 && y == H - 1) return bottomRight;
        return 0xFF808080u;
    });
    auto target = MakeTarget(W + 10, H + 10, 0xFF000000);
    target->Canvas().DrawBitmap(bitmap, {0, 0, W, H}, {5, 5, 5 + W, 5 + H}, 1.0f, false);
    EXPECT_EQ(target->PixelAt(5, 5) & RGB_MASK, topLeft & RGB_MASK);
    EXPECT_EQ(target->PixelAt(4 + W, 5) & RGB_MASK, topRight & RGB_MASK);
    EXPECT_EQ(target->PixelAt(5, 4 + H) & RGB_MASK, bottomLeft & RGB_MASK);
    EXPECT_EQ(target->PixelAt(4 + W, 4 + H) & RGB_MASK, bottomRight & RGB_MASK);
    EXPECT_EQ(target->PixelAt(6, 6) & RGB_MASK, 0x808080u);
    EXPECT_EQ(target->PixelAt(4, 5) & RGB_MASK, 0u);
    EXPECT_EQ(target->PixelAt(5 + W, 4 + H) & RGB_MASK, 0u);
}

TEST(CanvasDrawBitmap, RepeatedDrawingIsIdenticalAndFollowsChanges)
{
    TBitmap bitmap(16, 16);
    TestPixels::FillBitmap(bitmap, [](int, int) { return 0x80FF0000u; });
    const auto words = Words(bitmap);
    auto target = Fw::CreateRenderTarget(16, 16);
    auto draw = [&] {
        target->Canvas().FillRect({0, 0, 16, 16}, 0xFF204060);
        target->Canvas().DrawBitmap(bitmap, {0, 0, 16, 16}, {0, 0, 16, 16}, 1.0f, false);
        return Snapshot(*target);
    };
    const auto first = draw();
    const auto second = draw();
    EXPECT_EQ(first, second);
    EXPECT_EQ(Words(bitmap), words) << "drawing changed the bitmap";

    // New words committed by a write mapping show at the next drawing.
    TestPixels::FillBitmap(bitmap, [](int, int) { return 0xFF0000FFu; });
    const auto third = draw();
    EXPECT_EQ(third.front(), 0x0000FFu);
    EXPECT_EQ(third.back(), 0x0000FFu);
}

TEST(CanvasDrawBitmap, OneToOneDrawingKeepsToTheClipAndTheOrigin)
{
    constexpr TAlphaColor SENTINEL = 0xFF13579B;
    TBitmap bitmap(8, 6);
    TestPixels::FillBitmap(bitmap, Distinct);
    struct Case {
        const char* name;
        float dx, dy;  // the origin
        TRectF clip;   // in the moved coordinates
    };
    const Case cases[] = {
        {"clipped inside the destination", 2, 3, {1, 1, 5, 4}},
        {"clip across the destination's corner", 0, 0, {-3, -2, 3, 2}},
        {"clip beside the destination", 4, 4, {9, 0, 12, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = MakeTarget(16, 12, SENTINEL);
        {
            Fw::TCanvasSaveState state(target->Canvas());
            target->Canvas().Translate(c.dx, c.dy);
            target->Canvas().IntersectClip(c.clip);
            target->Canvas().DrawBitmap(bitmap, {0, 0, 8, 6}, {0, 0, 8, 6}, 1.0f, false);
        }
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const TRectF drawn{c.dx + std::max(0.0f, c.clip.Left), c.dy + std::max(0.0f, c.clip.Top),
                                   c.dx + std::min(8.0f, c.clip.Right), c.dy + std::min(6.0f, c.clip.Bottom)};
                const std::uint32_t expected = drawn.Contains({x + 0.5f, y + 0.5f})
                                                   ? Distinct(x - static_cast<int>(c.dx), y - static_cast<int>(c.dy))
                                                   : SENTINEL;
                ASSERT_EQ(target->PixelAt(x, y) & RGB_MASK, expected & RGB_MASK) << "pixel " << x << ", " << y;
            }
        // The state was restored: drawing again reaches the whole destination.
        target->Canvas().DrawBitmap(bitmap, {0, 0, 8, 6}, {0, 0, 8, 6}, 1.0f, false);
        EXPECT_EQ(target->PixelAt(7, 5) & RGB_MASK, Distinct(7, 5) & RGB_MASK);
    }
}

struct TInk {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // inclusive pixel bounds
    bool Any() const { return Right >= 0; }
    float CenterX() const { return (Left + Right + 1) / 2.0f; }
    float CenterY() const { return (Top + Bottom + 1) / 2.0f; }
};

// Where the pixels differ from `background`; fails the test if any lie outside `allowed`.
TInk FindInk(Fw::TRenderTarget& target, TAlphaColor background, const TRectF& allowed)
{
    TInk ink;
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
            if ((target.PixelAt(x, y) & RGB_MASK) == (background & RGB_MASK))
                continue;
            EXPECT_TRUE(allowed.Contains({x + 0.5f, y + 0.5f})) << "ink outside its rectangle at " << x << ", " << y;
            ink.Left = std::min(ink.Left, x);
            ink.Right = std::max(ink.Right, x);
            ink.Top = std::min(ink.Top, y);
            ink.Bottom = std::max(ink.Bottom, y);
        }
    return ink;
}

TEST(CanvasFillText, InkLiesWhereTheLayoutPutsIt)
{
    using Fw::TTextAlign;
    constexpr TAlphaColor WHITE = 0xFFFFFFFF;
    const TRectF rect{20, 10, 280, 90};
    const Fw::TFontSpec font{"", 20};
    struct Case {
        const char* name;
        TTextAlign horz;
        TTextAlign vert;
    };
    const Case cases[] = {
        {"left, centred", TTextAlign::Leading, TTextAlign::Center},
        {"centred, centred", TTextAlign::Center, TTextAlign::Center},
        {"right, centred", TTextAlign::Trailing, TTextAlign::Center},
        {"left, top", TTextAlign::Leading, TTextAlign::Leading},
        {"left, bottom", TTextAlign::Leading, TTextAlign::Trailing},
    };
    constexpr float SIDE_BEARING = 4;  // room between a glyph's ink and its advance box
    constexpr float LINE_GAP = 8;      // room above the ascenders and below the descenders
    for (const bool wrap : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wrap ? ", word wrap" : ""));
            auto target = MakeTarget(300, 100, WHITE);
            target->Canvas().FillText(rect, "Hamburg", font, 0xFFC00000, {c.horz, c.vert, wrap});
            const TInk ink = FindInk(*target, WHITE, rect);
            ASSERT_TRUE(ink.Any());
            EXPECT_GT(ink.Right - ink.Left, 40) << "a word 20 pixels high is wider than that";
            EXPECT_GT(ink.Bottom - ink.Top, 10);
            switch (c.horz) {
            case TTextAlign::Leading: EXPECT_LE(ink.Left - rect.Left, SIDE_BEARING); break;
            case TTextAlign::Center: EXPECT_NEAR(ink.CenterX(), (rect.Left + rect.Right) / 2, SIDE_BEARING); break;
            case TTextAlign::Trailing: EXPECT_LE(rect.Right - (ink.Right + 1), SIDE_BEARING); break;
            }
            switch (c.vert) {
            case TTextAlign::Leading: EXPECT_LE(ink.Top - rect.Top, LINE_GAP); break;
            case TTextAlign::Center: EXPECT_NEAR(ink.CenterY(), (rect.Top + rect.Bottom) / 2, LINE_GAP / 2); break;
            case TTextAlign::Trailing: EXPECT_LE(rect.Bottom - (ink.Bottom + 1), LINE_GAP); break;
            }
        }
}

TEST(CanvasFillText, InkHasTheTextColour)
{
    constexpr TAlphaColor WHITE = 0xFFFFFFFF;
    auto target = MakeTarget(200, 60, WHITE);
    target->Canvas().FillText({10, 10, 190, 50}, "HHHH", {"", 28}, 0xFFC00000,
                              {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, false});
    // The most covered pixel of the stems is the text colour itself.
    std::uint32_t darkest = WHITE & RGB_MASK;
    for (const std::uint32_t p : Snapshot(*target))
        if (Channel(p, 8) < Channel(darkest, 8))
            darkest = p;
    EXPECT_NEAR(Channel(darkest, 16), 0xC0, 8);
    EXPECT_LE(Channel(darkest, 8), 8);
    EXPECT_LE(Channel(darkest, 0), 8);
}

TEST(CanvasFillText, WordWrapBreaksLongTextIntoLinesInsideItsWidth)
{
    constexpr TAlphaColor WHITE = 0xFFFFFFFF;
    const TRectF rect{10, 10, 110, 190};
    const Fw::TFontSpec font{"", 14};
    const Fw::TTextLayout wrapped{Fw::TTextAlign::Leading, Fw::TTextAlign::Leading, true};

    auto one = MakeTarget(200, 200, WHITE);
    one->Canvas().FillText(rect, "word", font, 0xFF000000, wrapped);
    const TInk line = FindInk(*one, WHITE, rect);

    auto many = MakeTarget(200, 200, WHITE);
    many->Canvas().FillText(rect, "word word word word word word word word", font, 0xFF000000, wrapped);
    const TInk lines = FindInk(*many, WHITE, rect);
    ASSERT_TRUE(line.Any());
    ASSERT_TRUE(lines.Any());
    EXPECT_GT(lines.Bottom - lines.Top, 3 * (line.Bottom - line.Top)) << "the text did not wrap onto several lines";

    // Without word wrap the same text stays on one line, running past the rectangle's right edge.
    auto unwrapped = MakeTarget(400, 200, WHITE);
    unwrapped->Canvas().FillText(rect, "word word word word word word word word", font, 0xFF000000,
                                 {Fw::TTextAlign::Leading, Fw::TTextAlign::Leading, false});
    const TInk single = FindInk(*unwrapped, WHITE, {0, 0, 400, 200});
    ASSERT_TRUE(single.Any());
    EXPECT_EQ(single.Bottom - single.Top, line.Bottom - line.Top);
    EXPECT_GT(single.Right, rect.Right);
}

TEST(CanvasFillText, EmptyTextDrawsNothing)
{
    constexpr TAlphaColor WHITE = 0xFFFFFFFF;
    auto target = MakeTarget(40, 20, WHITE);
    target->Canvas().FillText({0, 0, 40, 20}, "", {"", 14}, 0xFF000000, {});
    EXPECT_FALSE(FindInk(*target, WHITE, {0, 0, 0, 0}).Any());
}

} // namespace
