// The canvas of the running system (Cairo on Linux, its text shaped by HarfBuzz; GDI on Windows),
// drawn headless into a render target that starts filled with a sentinel colour: bitmap
// compositing, placement and sampling, shapes, the canvas state, and where text puts its ink, at
// scale 1 and on render targets of device resolution (scales 1.5 and 2). The two canvases draw
// shapes differently at their edges (Cairo antialiases, GDI does not): the cases check what both
// must do.

#include "backends/HeadlessPlatform.h"
#include "core/Exceptions.h"
#include "gfx/Bitmap.h"
#include "gfx/Canvas.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fw::TAlphaColor;
using Fw::TBitmap;
using Fw::TRectF;
namespace TAlphaColors = Fw::TAlphaColors;

using TestPixels::Channel;
using TestPixels::Composite;
using TestPixels::Near;
using TestPixels::RGB_MASK;
using TestPixels::Snapshot;

// Three different channel values, so a sentinel left behind is told from the greys drawn below,
// and swapped channels would show.
constexpr TAlphaColor SENTINEL = 0xFF13579B;
constexpr TAlphaColor WHITE = 0xFFFFFFFF;

// A render target of `width` x `height` device-independent pixels at `scale`, filled with an
// opaque sentinel colour.
std::unique_ptr<Fw::TRenderTarget> MakeTarget(int width, int height, TAlphaColor sentinel, float scale = 1)
{
    // The target is made in device pixels, while its canvas draws in device-independent ones: 50 x
    // 30 at 1.5 becomes 75 x 45. The sizes used with each scale come out whole, so the sentinel
    // fill reaches the last row and column exactly.
    auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(static_cast<int>(std::lround(width * scale)),
                                         static_cast<int>(std::lround(height * scale)), scale);
    target->Canvas().FillRect({0, 0, static_cast<float>(width), static_cast<float>(height)}, sentinel);
    return target;
}

bool SameRgb(std::uint32_t a, std::uint32_t b)
{
    return (a & RGB_MASK) == (b & RGB_MASK);
}

// Takes the rows as lying end to end, so a 4 x 3 bitmap gives 12 words. The result is a copy, so
// it can be compared with the bitmap's words after a drawing.
std::vector<std::uint32_t> Words(const TBitmap& bitmap)
{
    const std::uint32_t* p = bitmap.Pixels();
    return {p, p + static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height())};
}

TEST(CanvasRenderTarget, IsItsDeviceSizeAtItsScale)
{
    auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(30, 20, 1.5f);
    EXPECT_EQ(target->Width(), 30);
    EXPECT_EQ(target->Height(), 20);
    EXPECT_EQ(target->Scale(), 1.5f);
    EXPECT_GE(target->Pitch(), 30 * 4);
}

TEST(CanvasRenderTarget, RefusesAScaleOfZeroOrLess)
{
    // NaN compares false with everything, so a plain test for a scale of zero or less would let it
    // through; the check has to be written to catch it.
    for (const float scale : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        EXPECT_THROW((void)Fw::CreateSystemRenderer()->CreateRenderTarget(10, 10, scale), Fw::EPlatformError);
    }
}

TEST(CanvasDrawBitmap, CompositesPremultipliedWordsOverTheBackground)
{
    struct Case {
        const char* name;
        std::uint32_t word;
        TAlphaColor background;
        float opacity;
        bool highSpeed;
    };
    // The fill word 0x80FF0000 has more red than alpha, so its red counts as 0x80; over the grey
    // 0xF0F0F0 the rounded blend gives 0xF87878. Half opacity is tried with both sampling modes,
    // since it must act the same in each.
    const Case cases[] = {
        {"the fill word over a dark colour", 0x80FF0000, 0xFF204060, 1.0f, false},
        {"the fill word over white", 0x80FF0000, 0xFFFFFFFF, 1.0f, false},
        {"the fill word over black", 0x80FF0000, 0xFF000000, 1.0f, false},
        {"the fill word over the window's grey", 0x80FF0000, 0xFFF0F0F0, 1.0f, false},
        {"every channel above alpha", 0x40FF8041, 0xFF808080, 1.0f, false},
        {"every channel above a small alpha", 0x10FFFFFF, 0xFFF0F0F0, 1.0f, false},
        {"no alpha but colour", 0x00FF00FF, 0xFFF0F0F0, 1.0f, false},
        {"valid premultiplied colour", 0x80402010, 0xFF102030, 1.0f, false},
        {"valid half-transparent grey", 0x40202020, 0xFFF0F0F0, 1.0f, false},
        {"opaque colour", 0xFF0A80F0, 0xFF000000, 1.0f, false},
        {"opaque blue", 0xFF0000FF, 0xFFF0F0F0, 1.0f, false},
        {"transparent pixels leave the background", 0x00000000, 0xFF306090, 1.0f, false},
        {"half opacity halves an opaque colour", 0xFFFF0000, 0xFF0000FF, 0.5f, false},
        {"half opacity halves an opaque colour, nearest", 0xFFFF0000, 0xFFFFFFFF, 0.5f, true},
        {"half opacity halves the fill word", 0x80FF0000, 0xFF204060, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap(4, 3);
        TestPixels::FillBitmap(bitmap, [&](int, int) { return c.word; });
        const auto words = Words(bitmap);
        auto target = MakeTarget(10, 8, SENTINEL);
        const TRectF dest{2, 2, 6, 5};
        // The background goes under the destination alone; the sentinel around it then shows any
        // pixel drawn outside.
        target->Canvas().FillRect(dest, c.background);
        target->Canvas().DrawBitmap(bitmap, {0, 0, 4, 3}, dest, c.opacity, c.highSpeed);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const std::uint32_t got = target->PixelAt(x, y);
                // A pixel belongs to the rectangle when its centre does: with a right edge at 6,
                // column 5 (centre 5.5) is inside and column 6 (centre 6.5) is not. Testing whole
                // coordinates instead would leave the edge columns in doubt.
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
    // The channels stay within a byte up to column 12 (red 250) and row 8 (green 245); a larger
    // bitmap would carry into the neighbouring channel. Pixel (7, 5) gives red 150 and green 155.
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
    // The functions turn a destination offset back into a source position: with a source starting
    // at (2, 1), offset 0 reads column 2 and row 1; doubled, offsets 4 and 5 both read column 2.
    // The filtered cases are all one to one, so that the expected colour is exact.
    const Case cases[] = {
        {"one to one, filtered", {0, 0, 8, 6}, {3, 2, 11, 8}, false, [](int x) { return x; }, [](int y) { return y; }},
        {"one to one, nearest", {0, 0, 8, 6}, {3, 2, 11, 8}, true, [](int x) { return x; }, [](int y) { return y; }},
        {"part of the source", {2, 1, 6, 4}, {0, 0, 4, 3}, false, [](int x) { return x + 2; }, [](int y) { return y + 1; }},
        {"doubled, nearest", {0, 0, 8, 6}, {0, 0, 16, 12}, true, [](int x) { return x / 2; }, [](int y) { return y / 2; }},
    };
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
    struct Case {
        const char* name;
        int width, height;
        float offset;              // where dest starts
        Fw::TPointF translate;     // how far the origin is moved first
    };
    // The first case places the bitmap by its destination rectangle, the second by moving the
    // origin, so the top left corner lands on (5, 5) and (5, 7).
    const Case cases[] = {
        {"a small bitmap", 64, 48, 5, {0, 0}},
        {"the program's bitmap, the origin moved", 640, 480, 0, {5, 7}},
    };
    const std::uint32_t topLeft = 0xFFFF0000, topRight = 0xFF00FF00, bottomLeft = 0xFF0000FF, bottomRight = 0xFFFFFF00;
    constexpr std::uint32_t INSIDE = 0xFF808080;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.width;
        const int h = c.height;
        TBitmap bitmap(w, h);
        TestPixels::FillBitmap(bitmap, [&](int x, int y) {
            if (x == 0 && y == 0) return topLeft;
            if (x == w - 1 && y == 0) return topRight;
            if (x == 0 && y == h - 1) return bottomLeft;
            if (x == w - 1 && y == h - 1) return bottomRight;
            return INSIDE;
        });
        // Ten pixels of room leave black on every side: even moved down by 7, the bitmap ends
        // three rows above the target's bottom. Black is what the comparisons with 0 below look
        // for.
        auto target = MakeTarget(w + 10, h + 10, 0xFF000000);
        target->Canvas().Translate(c.translate.X, c.translate.Y);
        const float left = c.offset;
        const float top = c.offset;
        target->Canvas().DrawBitmap(bitmap, {0, 0, static_cast<float>(w), static_cast<float>(h)},
                                    {left, top, left + w, top + h}, 1.0f, false);
        const int x0 = static_cast<int>(c.offset + c.translate.X);
        const int y0 = static_cast<int>(c.offset + c.translate.Y);
        EXPECT_TRUE(SameRgb(target->PixelAt(x0, y0), topLeft));
        // With x0 = 5 and a width of 64 the last column is 68, and column 69 must already be
        // background. An error of half a pixel in placement or sampling would blur a corner or
        // push it over this border.
        EXPECT_TRUE(SameRgb(target->PixelAt(x0 + w - 1, y0), topRight));
        EXPECT_TRUE(SameRgb(target->PixelAt(x0, y0 + h - 1), bottomLeft));
        EXPECT_TRUE(SameRgb(target->PixelAt(x0 + w - 1, y0 + h - 1), bottomRight));
        EXPECT_TRUE(SameRgb(target->PixelAt(x0 + 1, y0 + 1), INSIDE));
        EXPECT_TRUE(SameRgb(target->PixelAt(x0 + 1, y0), INSIDE));
        // Nothing beyond the destination rectangle, on any side.
        EXPECT_TRUE(SameRgb(target->PixelAt(x0 - 1, y0), 0));
        EXPECT_TRUE(SameRgb(target->PixelAt(x0, y0 - 1), 0));
        EXPECT_TRUE(SameRgb(target->PixelAt(x0 + w, y0 + h - 1), 0));
        EXPECT_TRUE(SameRgb(target->PixelAt(x0 + w - 1, y0 + h), 0));
    }
}

TEST(CanvasDrawBitmap, RepeatedDrawingIsIdenticalAndFollowsChanges)
{
    TBitmap bitmap(16, 16);
    TestPixels::FillBitmap(bitmap, [](int, int) { return 0x80FF0000u; });
    const auto words = Words(bitmap);
    auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(16, 16);
    // The background is painted anew each time because the bitmap is translucent: drawn over its
    // own last result it would grow redder, and the two snapshots would differ.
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
    // The new word is opaque, so the background no longer shows through and the result is exact. A
    // prepared copy of the old words, kept from the first two drawings, would still show red here.
    const auto third = draw();
    EXPECT_EQ(third.front(), 0x0000FFu);
    EXPECT_EQ(third.back(), 0x0000FFu);
}

TEST(CanvasDrawBitmap, OneToOneDrawingKeepsToTheClipAndTheOrigin)
{
    TBitmap bitmap(8, 6);
    TestPixels::FillBitmap(bitmap, Distinct);
    struct Case {
        const char* name;
        float dx, dy;  // the origin
        TRectF clip;   // in the moved coordinates
    };
    // In device pixels the first clip leaves columns 3 to 6 and rows 4 to 6. The second is cut by
    // the destination to columns 0 to 2 and rows 0 and 1. The third starts at 9, past the bitmap's
    // right edge at 8, and leaves nothing.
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
            // The order matters: the clip is given in the coordinates in force when it is set, so
            // moving the origin afterwards would leave it somewhere else.
            target->Canvas().Translate(c.dx, c.dy);
            target->Canvas().IntersectClip(c.clip);
            target->Canvas().DrawBitmap(bitmap, {0, 0, 8, 6}, {0, 0, 8, 6}, 1.0f, false);
        }
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                // Clip and bitmap are intersected in the moved coordinates and then shifted by the
                // origin. For the clip beside the destination the left edge becomes 4 + 9 = 13 and
                // the right 4 + 8 = 12, an inverted rectangle that holds no pixel centre, so the
                // sentinel is expected everywhere.
                const TRectF drawn{c.dx + std::max(0.0f, c.clip.Left), c.dy + std::max(0.0f, c.clip.Top),
                                   c.dx + std::min(8.0f, c.clip.Right), c.dy + std::min(6.0f, c.clip.Bottom)};
                const std::uint32_t expected = drawn.Contains({x + 0.5f, y + 0.5f})
                                                   ? Distinct(x - static_cast<int>(c.dx), y - static_cast<int>(c.dy))
                                                   : SENTINEL;
                ASSERT_EQ(target->PixelAt(x, y) & RGB_MASK, expected & RGB_MASK) << "pixel " << x << ", " << y;
            }
        // The state was restored: drawing again reaches the whole destination.
        target->Canvas().DrawBitmap(bitmap, {0, 0, 8, 6}, {0, 0, 8, 6}, 1.0f, false);
        // This is the bitmap's last pixel, which none of the three clips reaches; a clip left in
        // force would leave the sentinel here.
        EXPECT_EQ(target->PixelAt(7, 5) & RGB_MASK, Distinct(7, 5) & RGB_MASK);
    }
}

TEST(CanvasDrawBitmap, FiltersWhenScaledUnlessHighSpeed)
{
    TBitmap bitmap(2, 1);
    TestPixels::FillBitmap(bitmap, [](int x, int) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
    for (const bool highSpeed : {true, false}) {
        SCOPED_TRACE(highSpeed ? "high speed" : "filtered");
        auto target = MakeTarget(8, 1, SENTINEL);
        // Enlarged four times, the source centres lie at 2 and 6. A bilinear filter gives black at
        // columns 0 and 1, white at 6 and 7, and 1/8, 3/8, 5/8 and 7/8 of white between them;
        // nearest switches from black to white at column 4.
        target->Canvas().DrawBitmap(bitmap, {0, 0, 2, 1}, {0, 0, 8, 1}, 1.0f, highSpeed);
        int between = 0;
        int previous = -1;
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t got = target->PixelAt(x, 0);
            EXPECT_EQ(Channel(got, 16), Channel(got, 0)) << "x " << x;  // grey, no sentinel left
            EXPECT_GE(Channel(got, 16), previous) << "x " << x;
            previous = Channel(got, 16);
            // The margins at both ends keep nearly black and nearly white pixels from counting as
            // mixed. Of the four mixed columns that a bilinear filter gives, two are demanded
            // below, which leaves room for the canvases' filters to differ.
            between += previous > 8 && previous < 247;
        }
        EXPECT_TRUE(SameRgb(target->PixelAt(0, 0), 0x000000));
        EXPECT_TRUE(SameRgb(target->PixelAt(7, 0), 0xFFFFFF));
        if (highSpeed)
            EXPECT_EQ(between, 0);
        else
            EXPECT_GE(between, 2);
    }
}

// Where the centre of device pixel `device` lies in a bitmap drawn one to one from device-
// independent pixel `start` on, at `scale`: in source pixels.
double SourceCentre(int device, float start, float scale)
{
    // Device pixel 3 at scale 1.5, with the bitmap starting at 2, has its centre at 3.5 / 1.5 - 2
    // = 0.33, inside source pixel 0. The half is added before the division because it is half a
    // device pixel, not half a source pixel.
    return (device + 0.5) / scale - start;
}

TEST(CanvasDrawBitmap, OneToOneOnAScaledTargetSamplesAtDeviceResolution)
{
    // A checker drawn onto as many device-independent pixels as it has covers `scale` times as
    // many device pixels. Filtered, each device pixel mixes the two source pixels on either side
    // of its centre by distance (bilinear, edge pixels extended); at high speed it takes the pixel
    // under its centre (either one where the centre falls on the border between two).
    constexpr int W = 4;
    constexpr int H = 2;
    const std::uint32_t light = 0xFFF0D010, dark = 0xFF2040C0;
    auto source = [&](int x, int y) { return (x + y) % 2 == 0 ? light : dark; };
    TBitmap bitmap(W, H);
    TestPixels::FillBitmap(bitmap, source);
    const TRectF dest{2, 2, 2 + W, 2 + H};  // whole device pixels at both scales

    auto bilinear = [&](double u, double v, int shift) {
        return TestPixels::ReferenceBilinear(source, W, H, u, v, shift);
    };
    const auto under = TestPixels::PixelsUnder;

    for (const float scale : {1.5f, 2.0f})
        for (const bool highSpeed : {false, true}) {
            SCOPED_TRACE(std::string("scale ") + std::to_string(scale) + (highSpeed ? ", nearest" : ", bilinear"));
            auto target = MakeTarget(8, 6, SENTINEL, scale);
            target->Canvas().DrawBitmap(bitmap, {0, 0, W, H}, dest, 1.0f, highSpeed);
            const TRectF device{dest.Left * scale, dest.Top * scale, dest.Right * scale, dest.Bottom * scale};
            // Counts the pixels compared with the source, 6 x 3 = 18 at scale 1.5 and 8 x 4 = 32
            // at 2, to make sure that the loop looked at the whole drawing.
            int covered = 0;
            for (int y = 0; y < target->Height(); ++y)
                for (int x = 0; x < target->Width(); ++x) {
                    const std::uint32_t got = target->PixelAt(x, y);
                    if (!device.Contains({x + 0.5f, y + 0.5f})) {
                        ASSERT_TRUE(SameRgb(got, SENTINEL)) << "outside the destination at " << x << ", " << y;
                        continue;
                    }
                    ++covered;
                    const double u = SourceCentre(x, dest.Left, scale);
                    const double v = SourceCentre(y, dest.Top, scale);
                    if (highSpeed) {
                        // Device column 4 at scale 1.5 has its centre at 4.5 / 1.5 - 2 = 1,
                        // exactly between source pixels 0 and 1, where rounding may go either way.
                        // With two candidates on each axis, up to four source positions are
                        // accepted.
                        const auto [xa, xb] = under(u, W);
                        const auto [ya, yb] = under(v, H);
                        bool any = false;
                        for (const int sx : {xa, xb})
                            for (const int sy : {ya, yb})
                                any = any || SameRgb(got, source(sx, sy));
                        ASSERT_TRUE(any) << "pixel " << x << ", " << y << " is " << std::hex << got << ", not the source pixel under its centre";
                        continue;
                    }
                    // Cairo (pixman) weighs in 128ths.
                    for (const int shift : {16, 8, 0})
                        ASSERT_NEAR(Channel(got, shift), bilinear(u, v, shift), 3)
                            << "channel at bit " << shift << " of pixel " << x << ", " << y;
                }
            EXPECT_EQ(covered, static_cast<int>(std::lround(W * scale * H * scale)));
        }
}

TEST(CanvasDrawBitmap, ScaledDrawingFollowsChangesAndTheClip)
{
    // Each drawing shows the bitmap's committed pixels of the moment, over the part of the
    // destination that the clip of the moment leaves.
    constexpr std::uint32_t RED = 0xFFFF0000, BLUE = 0xFF0000FF, GREEN = 0xFF00FF00;
    for (const bool highSpeed : {false, true}) {
        SCOPED_TRACE(highSpeed ? "nearest" : "bilinear");
        TBitmap bitmap(4, 4);
        auto target = MakeTarget(8, 8, SENTINEL, 2);
        Fw::TCanvas& canvas = target->Canvas();
        const TRectF dest{2, 2, 6, 6};
        // Each call commits new pixels before it draws, then reads device row 7, which lies inside
        // the destination's rows 4 to 11.
        auto draw = [&](std::uint32_t colour) {
            TestPixels::FillBitmap(bitmap, [&](int, int) { return colour; });
            canvas.DrawBitmap(bitmap, {0, 0, 4, 4}, dest, 1.0f, highSpeed);
            std::vector<std::uint32_t> row;
            for (int x = 0; x < 16; ++x)
                row.push_back(target->PixelAt(x, 7) & RGB_MASK);
            return row;
        };
        // Device pixels 4 to 11 of the row: `left` from 4 to `middle`, `right` from there on.
        auto expect = [&](std::uint32_t left, int middle, std::uint32_t right) {
            std::vector<std::uint32_t> row(16, SENTINEL & RGB_MASK);
            std::fill(row.begin() + 4, row.begin() + middle, left & RGB_MASK);
            std::fill(row.begin() + middle, row.begin() + 12, right & RGB_MASK);
            return row;
        };
        EXPECT_EQ(draw(RED), expect(RED, 12, RED));
        // Size, place and scale are the same as in the drawing before, so a scaled result kept
        // under those alone would show red here.
        EXPECT_EQ(draw(BLUE), expect(BLUE, 12, BLUE)) << "new pixels in the same place";
        {
            Fw::TCanvasSaveState saved(canvas);
            // In device pixels the clip ends at 4 * 2 = 8, so columns 4 to 7 turn green while 8 to
            // 11 keep the blue of the drawing before.
            canvas.IntersectClip({2, 2, 4, 6});
            EXPECT_EQ(draw(GREEN), expect(GREEN, 8, BLUE)) << "the clipped drawing";
        }
        EXPECT_EQ(draw(GREEN), expect(GREEN, 12, GREEN)) << "the whole drawing after the clip was restored";
    }
}

// Scales for the shape cases, whose edges all fall on whole device pixels at each of them.
constexpr float SCALES[] = {1.0f, 1.5f, 2.0f};

// Halves are rounded away from zero: 5 at scale 1.5 is 7.5 and becomes 8. The edges in the shape
// cases come out whole, so the rounding matters just for points inside a shape.
int Dev(float dip, float scale)
{
    return static_cast<int>(std::lround(dip * scale));
}

TEST(CanvasFillRect, BlendsByAlphaAndRoundsCornersWithinItsEdges)
{
    for (const float s : SCALES) {
        SCOPED_TRACE("scale " + std::to_string(s));
        auto target = MakeTarget(50, 30, WHITE, s);
        Fw::TCanvas& canvas = target->Canvas();
        // Alpha 0x80 lets 127 / 255 of the white through: green and blue come to 0x7F, and red
        // stays at 0xFF since both colours are full in it. The tolerance of 2 leaves room for
        // different rounding.
        canvas.FillRect({0, 0, 10, 10}, 0x80FF0000);
        EXPECT_TRUE(Near(target->PixelAt(Dev(5, s), Dev(5, s)), 0xFF7F7F, 2));
        EXPECT_TRUE(Near(target->PixelAt(Dev(10, s) - 1, Dev(5, s)), 0xFF7F7F, 2));
        EXPECT_TRUE(SameRgb(target->PixelAt(Dev(10, s), Dev(5, s)), WHITE));

        // Translucent and rounded: blended inside the corners only.
        canvas.FillRect({30, 0, 50, 20}, 0x80FF0000, 5);
        EXPECT_TRUE(Near(target->PixelAt(Dev(40, s), Dev(10, s)), 0xFF7F7F, 2));
        EXPECT_TRUE(Near(target->PixelAt(Dev(30, s), Dev(10, s)), 0xFF7F7F, 2));
        // The corner pixel lies wholly outside the rounding: at scale 1 its nearest point is 4
        // pixels from the arc's centre on each axis, 5.7 in a straight line, more than the radius
        // of 5. So even an antialiased edge leaves it white.
        EXPECT_TRUE(SameRgb(target->PixelAt(Dev(30, s), 0), WHITE));
        EXPECT_TRUE(SameRgb(target->PixelAt(Dev(50, s) - 1, Dev(20, s) - 1), WHITE));

        canvas.FillRect({10, 10, 30, 30}, 0xFF000000, 5);
        // The last pixel inside is one before the edge, since the pixel that starts at 30 is
        // already outside: at scale 1.5 the square runs from 15 to 44.
        const int lo = Dev(10, s), hi = Dev(30, s) - 1, mid = Dev(20, s);
        EXPECT_TRUE(SameRgb(target->PixelAt(mid, mid), 0x000000));
        for (const auto& [x, y] : {std::pair{lo, mid}, {hi, mid}, {mid, lo}, {mid, hi}})
            EXPECT_TRUE(SameRgb(target->PixelAt(x, y), 0x000000)) << "edge " << x << ", " << y;
        for (const auto& [x, y] : {std::pair{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}})
            EXPECT_TRUE(SameRgb(target->PixelAt(x, y), WHITE)) << "corner " << x << ", " << y;
        EXPECT_TRUE(SameRgb(target->PixelAt(lo - 1, mid), WHITE));
        EXPECT_TRUE(SameRgb(target->PixelAt(mid, lo - 1), WHITE));
    }
}

TEST(CanvasStrokeRect, DrawsItsThicknessInsideTheEdges)
{
    for (const float s : SCALES) {
        SCOPED_TRACE("scale " + std::to_string(s));
        auto target = MakeTarget(20, 20, WHITE, s);
        // The outline stays within the rectangle: at scale 1.5 it fills device pixels 3 to 5 and
        // 24 to 26, with nothing at 2 or 27. A stroke centred on the edge would put half its
        // thickness on either side.
        target->Canvas().StrokeRect({2, 2, 18, 18}, 0xFF000000, 2);
        const int row = Dev(10, s);
        // Two device-independent pixels thick on each side: 2 * s device pixels.
        for (const auto& [from, to] : {std::pair{Dev(2, s), Dev(4, s)}, {Dev(16, s), Dev(18, s)}})
            for (int x = from; x < to; ++x) {
                EXPECT_TRUE(SameRgb(target->PixelAt(x, row), 0x000000)) << "x " << x;
                EXPECT_TRUE(SameRgb(target->PixelAt(row, x), 0x000000)) << "y " << x;
            }
        // The first and last of these positions lie just outside the outline, the middle two just
        // within its hollow.
        for (const int x : {Dev(2, s) - 1, Dev(4, s), Dev(16, s) - 1, Dev(18, s)}) {
            EXPECT_TRUE(SameRgb(target->PixelAt(x, row), WHITE)) << "x " << x;
            EXPECT_TRUE(SameRgb(target->PixelAt(row, x), WHITE)) << "y " << x;
        }
        EXPECT_TRUE(SameRgb(target->PixelAt(row, row), WHITE));
    }
}

// The bounds start inside out, so that the first ink pixel sets all four through min and max. With
// no ink Right stays at -1 and the other results mean nothing: ask Any() first.
struct TInk {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // inclusive pixel bounds
    bool Any() const { return Right >= 0; }
    int Height() const { return Bottom - Top + 1; }
    // One is added because the bounds are inclusive: columns 10 to 19 are ten wide and have their
    // centre at 15, not 14.5.
    float CenterX() const { return (Left + Right + 1) / 2.0f; }
    float CenterY() const { return (Top + Bottom + 1) / 2.0f; }
};

// Where the pixels differ from `background`; fails the test if any lie outside `allowed` (device
// pixels).
TInk FindInk(Fw::TRenderTarget& target, TAlphaColor background, const TRectF& allowed)
{
    TInk ink;
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
            if (SameRgb(target.PixelAt(x, y), background))
                continue;
            // Reported without ending the search: googletest's fatal ASSERT macros need a function
            // that returns void, and the bounds are still wanted by the caller.
            EXPECT_TRUE(allowed.Contains({x + 0.5f, y + 0.5f})) << "ink outside its rectangle at " << x << ", " << y;
            ink.Left = std::min(ink.Left, x);
            ink.Right = std::max(ink.Right, x);
            ink.Top = std::min(ink.Top, y);
            ink.Bottom = std::max(ink.Bottom, y);
        }
    return ink;
}

TEST(CanvasState, TranslateAndClipHoldUntilRestore)
{
    for (const float s : SCALES) {
        SCOPED_TRACE("scale " + std::to_string(s));
        auto target = MakeTarget(40, 40, WHITE, s);
        Fw::TCanvas& canvas = target->Canvas();
        {
            Fw::TCanvasSaveState saved(canvas);
            canvas.Translate(10, 10);
            canvas.IntersectClip({0, 0, 6, 6});
            // Once the origin is moved this covers the whole target, far beyond the clip, so the
            // ink bounds measured next are the clip's own: 10 to 15 at scale 1, and 15 to 23 at
            // 1.5.
            canvas.FillRect({-10, -10, 30, 30}, 0xFF000000);
        }
        const TInk clipped = FindInk(*target, WHITE, {0, 0, 40 * s, 40 * s});
        EXPECT_EQ(clipped.Left, Dev(10, s));
        EXPECT_EQ(clipped.Top, Dev(10, s));
        EXPECT_EQ(clipped.Right, Dev(16, s) - 1);
        EXPECT_EQ(clipped.Bottom, Dev(16, s) - 1);

        // Restored: the origin is back at the corner, and nothing clips.
        canvas.FillRect({30, 30, 32, 32}, 0xFF0000FF);
        // With the translation still in force the square would begin at 40, off the target; with
        // the clip still in force it would not appear at all.
        EXPECT_TRUE(SameRgb(target->PixelAt(Dev(30, s), Dev(30, s)), 0x0000FF));
        EXPECT_TRUE(SameRgb(target->PixelAt(Dev(32, s) - 1, Dev(32, s) - 1), 0x0000FF));
        EXPECT_TRUE(SameRgb(target->PixelAt(Dev(32, s), Dev(32, s)), WHITE));
    }
}

TEST(CanvasFillText, InkLiesWhereTheLayoutPutsIt)
{
    using Fw::TTextAlign;
    // At scale 1 these are device pixels as well, so the same rectangle serves to bound the ink.
    // Its centre is (150, 50).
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
            // A one-sided bound is enough here and for the other edges: FindInk already reports
            // ink that lies beyond the rectangle.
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

TEST(CanvasFillText, ALabelLineSitsInItsRectangle)
{
    // A result line as the program shows it: 14 pixels, in a rectangle 15 pixels high.
    const Fw::TFontSpec font{"", 14};
    const TRectF rect{10, 20, 210, 35};
    const char* text = "Label1 09:05:03 007";

    auto leftTarget = MakeTarget(240, 60, WHITE);
    leftTarget->Canvas().FillText(rect, text, font, TAlphaColors::Black,
                                  {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, true});
    const TInk left = FindInk(*leftTarget, WHITE, {0, 0, 240, 60});
    ASSERT_TRUE(left.Any());
    EXPECT_GE(left.Left, 10);
    EXPECT_LE(left.Left, 14);
    EXPECT_LE(left.Right, 209);
    // Centred on the rectangle's middle row (27.5), a 14-pixel font's ink about 10 rows tall.
    EXPECT_NEAR((left.Top + left.Bottom) / 2.0, 27.5, 3.0);
    EXPECT_GE(left.Bottom - left.Top, 8);
    EXPECT_LE(left.Bottom - left.Top, 16);

    auto rightTarget = MakeTarget(240, 60, WHITE);
    rightTarget->Canvas().FillText(rect, text, font, TAlphaColors::Black,
                                   {Fw::TTextAlign::Trailing, Fw::TTextAlign::Center, false});
    const TInk right = FindInk(*rightTarget, WHITE, {0, 0, 240, 60});
    EXPECT_GE(right.Right, 205);
    EXPECT_LE(right.Right, 209);
    // The same text with the other alignment and without word wrap must have ink of the same
    // width: alignment may move the line but not lay it out differently, and wrapping may not
    // break it within these 200 pixels.
    EXPECT_EQ(right.Right - right.Left, left.Right - left.Left);

    auto largeTarget = MakeTarget(240, 60, WHITE);
    // A font of 28 pixels is taller than the rectangle's 15. The ink has to grow with the font all
    // the same, and not be fitted to the rectangle's height.
    largeTarget->Canvas().FillText(rect, text, {"", 28}, TAlphaColors::Black,
                                   {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, false});
    const TInk large = FindInk(*largeTarget, WHITE, {0, 0, 240, 60});
    EXPECT_GT(large.Bottom - large.Top, left.Bottom - left.Top + 5);
}

// The ink of "0123456789" drawn at `size` device-independent pixels on a render target of
// `scale`, in device pixels.
TInk DigitInk(float size, float scale)
{
    auto target = MakeTarget(240, 60, WHITE, scale);
    target->Canvas().FillText({10, 10, 230, 50}, "0123456789", {"", size}, TAlphaColors::Black,
                              {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, false});
    return FindInk(*target, WHITE, {0, 0, 240 * scale, 60 * scale});
}

TEST(CanvasFillText, DigitsOfA14PixelLineAre10PixelsTall)
{
    // The labels' 14 pixels are pixels, not points: at 14 pt (18.7 pixels) the digits stand 13
    // (GDI) or 14 (Cairo) rows tall. Digits are 0.70 to 0.73 em high in the default families
    // (DejaVu Sans through fontconfig's "Sans"; Tahoma under Wine, Segoe UI on Windows): 10 rows
    // of ink on both canvases here, 11 where an antialiased edge adds one.
    const TInk ink = DigitInk(14, 1);
    ASSERT_TRUE(ink.Any());
    // At 14 pixels, 14 * 0.70 = 9.8 and 14 * 0.73 = 10.2 both come to 10 rows; the 13 rows of a
    // 14-point font would already fail.
    EXPECT_GE(ink.Height(), 10);
    EXPECT_LE(ink.Height(), 11);
}

TEST(CanvasFillText, InkGrowsWithTheScale)
{
    // Text is laid out at device resolution: a line of the same size in device-independent pixels
    // stands `scale` times as tall in device pixels.
    const TInk one = DigitInk(14, 1);
    ASSERT_TRUE(one.Any());
    for (const float s : {1.25f, 1.5f, 2.0f}) {
        SCOPED_TRACE("scale " + std::to_string(s));
        const TInk scaled = DigitInk(14, s);
        ASSERT_TRUE(scaled.Any());
        // Ten rows at scale 1 become 15 at scale 1.5, give or take 1.5, since the ink ends on
        // whole pixels. The width below gets more room, because differences in the ten digits'
        // widths add up along the line.
        EXPECT_NEAR(scaled.Height(), one.Height() * s, 1.5);
        EXPECT_NEAR(scaled.Right - scaled.Left, (one.Right - one.Left) * s, 4 * s);
        EXPECT_NEAR(scaled.Left, one.Left * s, 2 * s) << "the line starts where its rectangle starts";
    }
}

TEST(CanvasFillText, InkHasTheTextColour)
{
    auto target = MakeTarget(200, 60, WHITE);
    target->Canvas().FillText({10, 10, 190, 50}, "HHHH", {"", 28}, 0xFFC00000,
                              {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, false});
    // The most covered pixel of the stems is the text colour itself.
    std::uint32_t darkest = WHITE & RGB_MASK;
    // Green tells the coverage: it is 0xFF in the white and 0 in the text colour, so the pixel
    // with the least green is the one most fully covered.
    for (const std::uint32_t p : Snapshot(*target))
        if (Channel(p, 8) < Channel(darkest, 8))
            darkest = p;
    EXPECT_NEAR(Channel(darkest, 16), 0xC0, 8);
    EXPECT_LE(Channel(darkest, 8), 8);
    EXPECT_LE(Channel(darkest, 0), 8);
}

TEST(CanvasFillText, WordWrapBreaksLongTextIntoLinesInsideItsWidth)
{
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
    // Eight words do not fit into 100 pixels, and more than three times the ink of one line shows
    // that they were broken up. FindInk, given the rectangle, also checks that no line leaves it.
    EXPECT_GT(lines.Bottom - lines.Top, 3 * (line.Bottom - line.Top)) << "the text did not wrap onto several lines";

    // Without word wrap the same text stays on one line, running past the rectangle's right edge.
    auto unwrapped = MakeTarget(400, 200, WHITE);
    unwrapped->Canvas().FillText(rect, "word word word word word word word word", font, 0xFF000000,
                                 {Fw::TTextAlign::Leading, Fw::TTextAlign::Leading, false});
    // The whole target is allowed, because this line is meant to pass the rectangle's right edge
    // at 110; the target is 400 wide to give it room.
    const TInk single = FindInk(*unwrapped, WHITE, {0, 0, 400, 200});
    ASSERT_TRUE(single.Any());
    // Repeating one word adds no taller or deeper letters, so a single line has exactly the ink
    // height of the one word.
    EXPECT_EQ(single.Bottom - single.Top, line.Bottom - line.Top);
    EXPECT_GT(single.Right, rect.Right);
}

TEST(CanvasFillText, EmptyTextDrawsNothing)
{
    auto target = MakeTarget(40, 20, WHITE);
    target->Canvas().FillText({0, 0, 40, 20}, "", {"", 14}, 0xFF000000, {});
    // The allowed rectangle is empty, so any ink is also reported with its position.
    EXPECT_FALSE(FindInk(*target, WHITE, {0, 0, 0, 0}).Any());
}

} // namespace
