// What only the GDI canvas does; the cases every canvas must pass are tests/gfx/CanvasTest.cpp,
// which runs against this canvas too.

#include "backends/HeadlessPlatform.h"
#include "gfx/Bitmap.h"
#include "gfx/Canvas.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using Fw::TAlphaColor;
using TestPixels::RGB_MASK;
using TestPixels::Snapshot;

TEST(GdiCanvas, TextIsDrawnOpaqueWhateverItsAlpha)
{
    // GDI has no translucent text: any alpha above zero draws the colour at full strength, and
    // alpha zero draws nothing.
    struct Case {
        const char* name;
        TAlphaColor color;
        bool ink;
    };
    const Case cases[] = {
        {"opaque", 0xFF000080, true},
        {"half transparent", 0x80000080, true},
        {"almost transparent", 0x01000080, true},
        {"transparent", 0x00000080, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(120, 40);
        target->Canvas().FillRect({0, 0, 120, 40}, Fw::TAlphaColors::White);
        target->Canvas().FillText({5, 5, 115, 35}, "HHHH", {"", 24}, c.color,
                                  {Fw::TTextAlign::Leading, Fw::TTextAlign::Center, false});
        int full = 0;
        int other = 0;
        for (const std::uint32_t p : Snapshot(*target)) {
            if (p == (c.color & RGB_MASK))
                ++full;
            else if (p != (Fw::TAlphaColors::White & RGB_MASK))
                ++other;
        }
        if (c.ink)
            EXPECT_GT(full, 50) << "the stems are not the colour at full strength";
        else
            EXPECT_EQ(full + other, 0) << "transparent text left ink";
    }
}

// GDI draws every bitmap from a copy that follows the bitmap's commits, so stores made through a
// write mapping show only once Unmap commits them. (The Cairo canvas blends one-to-one drawing
// straight from the bitmap and keeps no copy: there, what a drawing during an open mapping shows
// is whatever the stores have reached.)
TEST(GdiCanvas, StoresShowOnlyOnceUnmapCommitsThem)
{
    Fw::TBitmap bitmap(16, 16);
    TestPixels::FillBitmap(bitmap, [](int, int) { return 0x80FF0000u; });
    auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(16, 16);
    auto draw = [&] {
        target->Canvas().FillRect({0, 0, 16, 16}, 0xFF204060);
        target->Canvas().DrawBitmap(bitmap, {0, 0, 16, 16}, {0, 0, 16, 16}, 1.0f, false);
        return TestPixels::Snapshot(*target);
    };
    const auto first = draw();
    Fw::TBitmapData data;
    ASSERT_TRUE(bitmap.Map(Fw::TMapAccess::maWrite, data));
    std::fill_n(static_cast<std::uint32_t*>(data.Data), 16 * 16, 0xFF0000FFu);
    EXPECT_EQ(draw(), first) << "stores not yet committed by Unmap showed";
    bitmap.Unmap(data);
    EXPECT_EQ(draw().front(), 0x0000FFu);
}

} // namespace
