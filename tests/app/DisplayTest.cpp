/*
 * Renders the main window on the headless backend and compares the painted pixels with what the
 * work bitmap holds. A test gives the bitmap its content either by a click, which makes a whole
 * run, or by FillBitmap, which writes pixels alone; PaintNow then returns the target to read.
 * Plain colour comparisons mask both sides with RGB_MASK, while blended colours go through Over
 * and Near.
 */
#include "AppFixture.h"
#include "gfx/BitmapDrawCache.h"
#include "support/Pixels.h"

#include <vector>

namespace {

using frmMain::BMP_HEIGHT;
using frmMain::BMP_WIDTH;

using TestPixels::Near;
using TestPixels::Over;
using TestPixels::Snapshot;

class TDisplayTest : public TMainWindowTest {
protected:
    [[nodiscard]] std::uint32_t Background() const { return Form->BackgroundColor() & TestPixels::RGB_MASK; }
};

TEST_F(TDisplayTest, BeforeARunTheImageAreaShowsTheBackground)
{
    // No click comes first: a run would fill the bitmap and hide the background this test looks
    // for.
    Fw::TRenderTarget& target = Window->PaintNow();
    for (int y = 0; y < BMP_HEIGHT; y += 7)
        for (int x = 0; x < BMP_WIDTH; x += 5)
            ASSERT_EQ(target.PixelAt(x, y) & TestPixels::RGB_MASK, Background()) << x << "," << y;
}

TEST_F(TDisplayTest, AfterARunEveryImagePixelIsTheBlendedFillColour)
{
    Window->Click(BUTTON_X, BUTTON_Y);
    Fw::TRenderTarget& target = Window->PaintNow();
    const std::uint32_t expected = Over(frmMain::FILL_COLOR, Background());
    // Mismatches are counted rather than asserted one by one, so a wrong blend gives one message
    // instead of one for each pixel.
    int wrong = 0;
    for (int y = 0; y < BMP_HEIGHT; ++y)
        for (int x = 0; x < BMP_WIDTH; ++x)
            if (!Near(target.PixelAt(x, y), expected))
                ++wrong;
    EXPECT_EQ(wrong, 0) << "expected " << std::hex << expected << ", (0,0) is " << target.PixelAt(0, 0);
    // Half-transparent red: red clearly above green and blue, which carry the background only.
    EXPECT_GT((target.PixelAt(320, 240) >> 16) & 0xFF, ((target.PixelAt(320, 240) >> 8) & 0xFF) + 100);
}

TEST_F(TDisplayTest, TheBitmapTouchesNothingOutsideTheImageArea)
{
    // The snapshot is a copy, so it still holds the first picture after the second paint.
    const std::vector<std::uint32_t> empty = Snapshot(Window->PaintNow());
    // Filling directly, not by a click, matters here: a run also rewrites the two result lines,
    // which would count as changes outside the image.
    FillBitmap([](int, int) { return frmMain::FILL_COLOR; });
    const std::vector<std::uint32_t> filled = Snapshot(Window->PaintNow());
    ASSERT_EQ(empty.size(), filled.size());
    const int width = Window->ClientWidth;
    int changedOutside = 0;
    int changedInside = 0;
    for (std::size_t i = 0; i < empty.size(); ++i) {
        // Pixels are stored row by row, one client width each: at a width of 649, index 650 is x =
        // 1, y = 1.
        const int x = static_cast<int>(i) % width;
        const int y = static_cast<int>(i) / width;
        const bool inside = x < BMP_WIDTH && y < BMP_HEIGHT;
        if (empty[i] != filled[i])
            ++(inside ? changedInside : changedOutside);
    }
    EXPECT_EQ(changedOutside, 0);
    // Equality also demands that no image pixel kept its colour, so a bitmap drawn too small fails
    // as well.
    EXPECT_EQ(changedInside, BMP_WIDTH * BMP_HEIGHT);
}

TEST_F(TDisplayTest, BitmapLandsOneToOne)
{
    struct Corner {
        int X, Y;
        std::uint32_t Word;
    };
    // Opaque words show no background through, so they can be compared exactly. The fifth point,
    // (1, 1), is no corner; its three unequal colour bytes would reveal swapped channels.
    const std::vector<Corner> corners = {
        {0, 0, 0xFF0000FF}, {BMP_WIDTH - 1, 0, 0xFF00FF00}, {0, BMP_HEIGHT - 1, 0xFFFF0000},
        {BMP_WIDTH - 1, BMP_HEIGHT - 1, 0xFFFFFFFF}, {1, 1, 0xFF102030},
    };
    FillBitmap([&](int x, int y) {
        for (const auto& c : corners)
            if (c.X == x && c.Y == y)
                return c.Word;
        return 0xFF000000u;
    });
    Fw::TRenderTarget& target = Window->PaintNow();
    for (const auto& c : corners) {
        SCOPED_TRACE(::testing::Message() << c.X << "," << c.Y);
        EXPECT_EQ(target.PixelAt(c.X, c.Y) & TestPixels::RGB_MASK, c.Word & TestPixels::RGB_MASK);
    }
    // Neighbours of a corner are black, not a mix: nothing is stretched or offset.
    EXPECT_EQ(target.PixelAt(1, 0) & TestPixels::RGB_MASK, 0u);
    EXPECT_EQ(target.PixelAt(BMP_WIDTH - 2, BMP_HEIGHT - 1) & TestPixels::RGB_MASK, 0u);
    // Just past the image area the background shows.
    EXPECT_EQ(target.PixelAt(BMP_WIDTH, 10) & TestPixels::RGB_MASK, Background());
    EXPECT_EQ(target.PixelAt(10, BMP_HEIGHT) & TestPixels::RGB_MASK, Background());
}

TEST_F(TDisplayTest, RepaintingWithoutARunIsRepeatableAndChangesNoPixel)
{
    Window->Click(BUTTON_X, BUTTON_Y);
    const std::vector<std::uint32_t> bitmapBefore(Form->FBmp->Pixels(),
                                                  Form->FBmp->Pixels() + BMP_WIDTH * BMP_HEIGHT);
    const std::vector<std::uint32_t> first = Snapshot(Window->PaintNow());
    // Read after the first paint, so only the second paint is held to leaving the generation
    // alone.
    const std::uint64_t generation = Form->FBmp->DrawCache().Generation();
    const std::vector<std::uint32_t> second = Snapshot(Window->PaintNow());
    EXPECT_EQ(first, second);
    EXPECT_EQ(Form->FBmp->DrawCache().Generation(), generation);
    EXPECT_TRUE(std::equal(bitmapBefore.begin(), bitmapBefore.end(), Form->FBmp->Pixels()));
}

TEST_F(TDisplayTest, ALargerWindowKeepsTheImageAtItsPlace)
{
    Window->Click(BUTTON_X, BUTTON_Y);
    Window->Resize(900, 700);
    Fw::TRenderTarget& target = Window->PaintNow();
    // (639, 479) is the last image pixel, and x = 640 is the first column beyond it.
    EXPECT_TRUE(Near(target.PixelAt(639, 479), Over(frmMain::FILL_COLOR, Background())));
    EXPECT_EQ(target.PixelAt(640, 479) & TestPixels::RGB_MASK, Background());
    EXPECT_EQ(target.PixelAt(899, 699) & TestPixels::RGB_MASK, Background());
}

} // namespace
