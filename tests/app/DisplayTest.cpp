#include "AppFixture.h"

#include <cstdlib>
#include <vector>

namespace {

using frmMain::BMP_HEIGHT;
using frmMain::BMP_WIDTH;

// A premultiplied word composited over an opaque background: each colour channel above the
// alpha counts as the alpha, then channel + background * (255 - alpha) / 255.
std::uint32_t Over(std::uint32_t word, std::uint32_t background)
{
    const std::uint32_t a = word >> 24;
    std::uint32_t out = 0xFF000000;
    for (int shift : {16, 8, 0}) {
        const std::uint32_t c = std::min((word >> shift) & 0xFF, a);
        const std::uint32_t bg = (background >> shift) & 0xFF;
        out |= std::min<std::uint32_t>(255, c + (bg * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 1)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The painted client area as opaque words.
std::vector<std::uint32_t> Snapshot(Fw::TRenderTarget& target)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x)
            pixels.push_back(target.PixelAt(x, y) | 0xFF000000);
    return pixels;
}

class TDisplayTest : public TMainWindowTest {
protected:
    [[nodiscard]] std::uint32_t Background() const { return Form->BackgroundColor() | 0xFF000000; }
};

TEST_F(TDisplayTest, BeforeARunTheImageAreaShowsTheBackground)
{
    Fw::TRenderTarget& target = Window->PaintNow();
    for (int y = 0; y < BMP_HEIGHT; y += 7)
        for (int x = 0; x < BMP_WIDTH; x += 5)
            ASSERT_EQ(target.PixelAt(x, y) | 0xFF000000, Background()) << x << "," << y;
}

TEST_F(TDisplayTest, AfterARunEveryImagePixelIsTheBlendedFillColour)
{
    Window->Click(BUTTON_X, BUTTON_Y);
    Fw::TRenderTarget& target = Window->PaintNow();
    const std::uint32_t expected = Over(frmMain::FILL_COLOR, Background());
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
    const std::vector<std::uint32_t> empty = Snapshot(Window->PaintNow());
    FillBitmap([](int, int) { return frmMain::FILL_COLOR; });
    const std::vector<std::uint32_t> filled = Snapshot(Window->PaintNow());
    ASSERT_EQ(empty.size(), filled.size());
    const int width = Window->ClientWidth;
    int changedOutside = 0;
    int changedInside = 0;
    for (std::size_t i = 0; i < empty.size(); ++i) {
        const int x = static_cast<int>(i) % width;
        const int y = static_cast<int>(i) / width;
        const bool inside = x < BMP_WIDTH && y < BMP_HEIGHT;
        if (empty[i] != filled[i])
            ++(inside ? changedInside : changedOutside);
    }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_EQ(changedInside, BMP_WIDTH * BMP_HEIGHT);
}

TEST_F(TDisplayTest, BitmapLandsOneToOne)
{
    struct Corner {
        int X, Y;
        std::uint32_t Word;
    };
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
        EXPECT_EQ(target.PixelAt(c.X, c.Y) | 0xFF000000, c.Word);
    }
    // Neighbours of a corner are black, not a mix: nothing is stretched or offset.
    EXPECT_EQ(target.PixelAt(1, 0) | 0xFF000000, 0xFF000000u);
    EXPECT_EQ(target.PixelAt(BMP_WIDTH - 2, BMP_HEIGHT - 1) | 0xFF000000, 0xFF000000u);
    // Just past the image area the background shows.
    EXPECT_EQ(target.PixelAt(BMP_WIDTH, 10) | 0xFF000000, Background());
    EXPECT_EQ(target.PixelAt(10, BMP_HEIGHT) | 0xFF000000, Background());
}

TEST_F(TDisplayTest, RepaintingWithoutARunIsRepeatableAndChangesNoPixel)
{
    Window->Click(BUTTON_X, BUTTON_Y);
    const std::vector<std::uint32_t> bitmapBefore(Form->FBmp->Pixels(),
                                                  Form->FBmp->Pixels() + BMP_WIDTH * BMP_HEIGHT);
    const std::vector<std::uint32_t> first = Snapshot(Window->PaintNow());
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
    EXPECT_TRUE(Near(target.PixelAt(639, 479), Over(frmMain::FILL_COLOR, Background())));
    EXPECT_EQ(target.PixelAt(640, 479) | 0xFF000000, Background());
    EXPECT_EQ(target.PixelAt(899, 699) | 0xFF000000, Background());
}

} // namespace
