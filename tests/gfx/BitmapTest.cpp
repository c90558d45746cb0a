// TBitmap's storage, Map and Unmap with the change notification, TBitmapData::SetPixel, the
// unmap guard, and the clamped copy that drawing reads from.

#include "core/Exceptions.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapDrawCache.h"
#include "gfx/Premultiplied.h"
#include "gfx/UnmapGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Fw::TBitmap;
using Fw::TBitmapData;
using Fw::TMapAccess;
using Fw::TPixelFormat;

// Counts OnChange calls and checks that the sender is the bitmap itself.
struct TChangeCounter {
    int Calls = 0;
    // The handler keeps the addresses of the counter and the bitmap, so neither may be moved after
    // this call, and the counter must live as long as the bitmap can still raise a change.
    void Attach(TBitmap& bitmap)
    {
        bitmap.OnChange = [this, &bitmap](TBitmap& sender) {
            EXPECT_EQ(&sender, &bitmap);
            ++Calls;
        };
    }
};

// Pitch counts bytes, so the step down a row is taken on a byte pointer: pixel (3, 2) at a pitch
// of 16 lies at byte 2 * 16 + 3 * 4 = 44. Copying with memcpy asks nothing of the address's
// alignment.
std::uint32_t WordAt(const TBitmapData& data, int x, int y)
{
    std::uint32_t word = 0;
    std::memcpy(&word, static_cast<const unsigned char*>(data.Data) + y * data.Pitch + x * 4, 4);
    return word;
}

TEST(BitmapMap, FirstMapMakesZeroedStorageAndFillsTheRecord)
{
    TBitmap bitmap(7, 5);
    EXPECT_EQ(bitmap.Width(), 7);
    EXPECT_EQ(bitmap.Height(), 5);
    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, data));
    EXPECT_TRUE(bitmap.IsMapped());
    EXPECT_EQ(data.PixelFormat, TPixelFormat::pfA8R8G8B8);
    ASSERT_NE(data.Data, nullptr);
    // Rows may be padded, hence at least 28 bytes and not exactly 28. The whole number of words is
    // what lets other tests step through rows by Pitch / 4.
    EXPECT_GE(data.Pitch, 7 * 4);
    EXPECT_EQ(data.Pitch % 4, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(WordAt(data, x, y), 0u) << "pixel " << x << ", " << y;
    bitmap.Unmap(data);
    EXPECT_FALSE(bitmap.IsMapped());
}

TEST(BitmapMap, DataPointsIntoTheStorageWithNoCopy)
{
    TBitmap bitmap(4, 3);
    TBitmapData first;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, first));
    // Kept aside because Unmap clears the record's Data, and the address is needed afterwards for
    // comparison.
    void* const pointer = first.Data;
    const std::int32_t pitch = first.Pitch;
    auto* words = static_cast<std::uint32_t*>(first.Data);
    words[0] = 0x11223344;
    // The index counts words, so the byte pitch is divided by 4 first: at a pitch of 16 it is 16 /
    // 4 * 2 + 3 = 11.
    words[pitch / 4 * 2 + 3] = 0x80FF0000;  // pixel (3, 2)
    bitmap.Unmap(first);

    // The stored words are the bitmap's, where Pixels() sees them.
    const std::uint32_t* pixels = bitmap.Pixels();
    EXPECT_EQ(static_cast<const void*>(pixels), pointer);
    EXPECT_EQ(pixels[0], 0x11223344u);
    EXPECT_EQ(pixels[bitmap.Pitch() / 4 * 2 + 3], 0x80FF0000u);

    // A second map hands out the same memory, with what the first one left there.
    TBitmapData second;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maRead, second));
    EXPECT_EQ(second.Data, pointer);
    EXPECT_EQ(second.Pitch, pitch);
    EXPECT_EQ(WordAt(second, 3, 2), 0x80FF0000u);
    bitmap.Unmap(second);
}

TEST(BitmapMap, StorageMadeByDrawingIsTheOneMapHandsOut)
{
    TBitmap bitmap(3, 3);
    // No mapping has taken place yet, so this call has to make the zeroed storage itself; a later
    // Map that made its own would leave this pointer behind.
    const std::uint32_t* pixels = bitmap.Pixels();
    EXPECT_EQ(pixels[8], 0u);
    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, data));
    EXPECT_EQ(static_cast<const void*>(pixels), data.Data);
    bitmap.Unmap(data);
}

TEST(BitmapMap, FailsForAnEmptyBitmapAndLeavesTheRecordUnmapped)
{
    struct Case {
        const char* name;
        int width;
        int height;
    };
    // The last case has a positive size but needs 0x20000000 * 4 = 0x80000000 bytes a row, one
    // more than a signed 32-bit pitch can hold. Construction accepts each of these sizes; the
    // refusal comes from Map.
    const Case cases[] = {
        {"0 x 0", 0, 0}, {"no width", 0, 5}, {"no height", 5, 0}, {"negative size", -3, 4},
        {"row pitch beyond 32 bits", 0x20000000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap(c.width, c.height);
        TBitmapData data;
        EXPECT_FALSE(bitmap.Map(TMapAccess::maWrite, data));
        EXPECT_EQ(data.Data, nullptr);
        EXPECT_EQ(data.PixelFormat, TPixelFormat::pfUnknown);
        EXPECT_FALSE(bitmap.IsMapped());
    }
}

TEST(BitmapMap, FailsWhileAlreadyMapped)
{
    TBitmap bitmap(2, 2);
    TChangeCounter changes;
    changes.Attach(bitmap);
    TBitmapData first;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, first));
    // The failed attempt gets a record of its own, so that the checks on the first one show
    // whether the mapping in force was disturbed.
    TBitmapData second;
    EXPECT_FALSE(bitmap.Map(TMapAccess::maWrite, second));
    EXPECT_EQ(second.Data, nullptr);
    EXPECT_EQ(second.PixelFormat, TPixelFormat::pfUnknown);
    // The first mapping is still in force and ends normally.
    EXPECT_TRUE(bitmap.IsMapped());
    EXPECT_NE(first.Data, nullptr);
    bitmap.Unmap(first);
    EXPECT_EQ(changes.Calls, 1);
    EXPECT_FALSE(bitmap.IsMapped());
}

TEST(BitmapUnmap, ChangeNotificationByAccess)
{
    struct Case {
        const char* name;
        TMapAccess access;
        int changes;
    };
    const Case cases[] = {
        {"write", TMapAccess::maWrite, 1},
        {"read-write", TMapAccess::maReadWrite, 1},
        {"read", TMapAccess::maRead, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap(2, 2);
        TChangeCounter counter;
        counter.Attach(bitmap);
        const auto before = bitmap.ChangeCount();
        TBitmapData data;
        ASSERT_TRUE(bitmap.Map(c.access, data));
        EXPECT_EQ(counter.Calls, 0) << "nothing is raised while mapped";
        bitmap.Unmap(data);
        EXPECT_EQ(counter.Calls, c.changes);
        // The count and the event move together. Read access leaves both alone, even though its
        // mapping hands out the same writable memory.
        EXPECT_EQ(bitmap.ChangeCount(), before + static_cast<std::uint64_t>(c.changes));
        EXPECT_EQ(data.Data, nullptr);
    }
}

TEST(BitmapUnmap, UnmappingAnUnmappedBitmapDoesNothing)
{
    TBitmap bitmap(2, 2);
    TChangeCounter counter;
    counter.Attach(bitmap);
    TBitmapData never;
    bitmap.Unmap(never);
    EXPECT_EQ(counter.Calls, 0);
    EXPECT_EQ(bitmap.ChangeCount(), 0u);

    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, data));
    bitmap.Unmap(data);
    // The first Unmap cleared the record, so this one must neither raise a second change nor move
    // the count.
    bitmap.Unmap(data);
    EXPECT_EQ(counter.Calls, 1);
    EXPECT_EQ(bitmap.ChangeCount(), 1u);

    // A record whose mapping has ended does not end a mapping made since with another record.
    TBitmapData later;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, later));
    // Both records are stale here, one ended and one not used for a mapping at all. If Unmap
    // looked just at the bitmap's mapped state, either call would end the mapping that belongs to
    // the later record.
    bitmap.Unmap(data);
    bitmap.Unmap(never);
    EXPECT_TRUE(bitmap.IsMapped());
    EXPECT_NE(later.Data, nullptr);
    EXPECT_EQ(counter.Calls, 1);
    bitmap.Unmap(later);
    EXPECT_FALSE(bitmap.IsMapped());
    EXPECT_EQ(counter.Calls, 2);
}

TEST(SetPixel, ConvertsTheColourAndAddressesByPitch)
{
    // Records made by hand over our own buffer: 3 pixels a row, rows further apart than that, so
    // a wrong address (width instead of pitch) lands on a sentinel.
    constexpr int BUFFER_BYTES = 6 * 4 * 4;
    // No expected word below contains this byte, so a pixel byte stored in a wrong place differs
    // from its surroundings.
    constexpr unsigned char SENTINEL = 0xA5;
    struct Case {
        const char* name;
        TPixelFormat format;
        std::int32_t pitch;  // bytes
        int x;
        int y;
        Fw::TAlphaColor color;
        std::uint32_t expected;
        int offset;  // bytes from Data: y * pitch + x * 4
    };
    // Worked offsets: row 3, column 2 at a pitch of 20 is 3 * 20 + 2 * 4 = 68; at 22, row 1,
    // column 1 is 26, which is no multiple of 4, so the store may not assume an aligned word. In
    // the swapped format 0x11223344 keeps 11 and 33 in place and exchanges 22 with 44.
    const Case cases[] = {
        {"A8R8G8B8 stores the colour as it is", TPixelFormat::pfA8R8G8B8, 20, 0, 0, 0x80FF0000, 0x80FF0000, 0},
        {"A8R8G8B8 second row", TPixelFormat::pfA8R8G8B8, 20, 1, 1, 0x11223344, 0x11223344, 24},
        {"A8R8G8B8 last row, last column", TPixelFormat::pfA8R8G8B8, 20, 2, 3, 0xFF000001, 0xFF000001, 68},
        {"rows exactly as wide as the bitmap", TPixelFormat::pfA8R8G8B8, 12, 2, 3, 0x80FF0000, 0x80FF0000, 44},
        // A pitch of whole pixels plus two bytes: rows still begin where the pitch says.
        {"row off a word boundary", TPixelFormat::pfA8R8G8B8, 22, 1, 1, 0x80FF0000, 0x80FF0000, 26},
        {"row back on a word boundary", TPixelFormat::pfA8R8G8B8, 22, 1, 2, 0x11223344, 0x11223344, 48},
        {"A8B8G8R8 swaps red and blue", TPixelFormat::pfA8B8G8R8, 20, 2, 1, 0x80FF0000, 0x800000FF, 28},
        {"A8B8G8R8 keeps alpha and green", TPixelFormat::pfA8B8G8R8, 24, 0, 2, 0x11223344, 0x11443322, 48},
        {"A8B8G8R8 off a word boundary", TPixelFormat::pfA8B8G8R8, 22, 0, 1, 0x11223344, 0x11443322, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buffer(BUFFER_BYTES, SENTINEL);
        TBitmapData data;
        data.PixelFormat = c.format;
        data.Data = buffer.data();
        data.Pitch = c.pitch;
        data.SetPixel(c.x, c.y, c.color);
        for (int i = 0; i < BUFFER_BYTES; ++i) {
            const bool inPixel = i >= c.offset && i < c.offset + 4;
            // Pixels are stored least significant byte first.
            const auto expected = inPixel ? static_cast<unsigned char>(c.expected >> (8 * (i - c.offset))) : SENTINEL;
            EXPECT_EQ(buffer[static_cast<std::size_t>(i)], expected) << "byte " << i;
        }
    }
}

TEST(SetPixel, UnknownFormatRaisesAndStoresNothing)
{
    std::uint32_t word = 0x12345678;
    // The format is left at its default while Data and Pitch are valid, so the format alone is the
    // reason for the error. It must be found before anything is stored.
    TBitmapData data;
    data.Data = &word;
    data.Pitch = 4;
    EXPECT_THROW(data.SetPixel(0, 0, 0x80FF0000), Fw::EBitmapError);
    EXPECT_EQ(word, 0x12345678u);
}

TEST(SetPixel, FillsAMappedBitmap)
{
    TBitmap bitmap(6, 4);
    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, data));
    // Each pixel carries its own position, the row in the second byte and the column in the
    // lowest: (5, 3) holds 0xFF000305. Swapped axes or a wrong pitch therefore show when the words
    // are read back.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            data.SetPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x));
    bitmap.Unmap(data);
    const std::uint32_t* pixels = bitmap.Pixels();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(pixels[y * bitmap.Pitch() / 4 + x], 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x))
                << "pixel " << x << ", " << y;
}

TEST(UnmapGuard, UnmapsWhenAnErrorLeavesTheScope)
{
    TBitmap bitmap(2, 2);
    TChangeCounter counter;
    counter.Attach(bitmap);
    TBitmapData data;
    try {
        ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, data));
        // The guard is made once Map has succeeded and dies while the exception unwinds, before
        // the handler's body runs; from there on the bitmap can be mapped again.
        Fw::TUnmapGuard guard(bitmap, data);
        throw std::runtime_error("fault while mapped");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(bitmap.IsMapped());
    EXPECT_EQ(data.Data, nullptr);
    // Leaving by an error still counts as a write: pixels may have been stored before the fault,
    // so the change is raised.
    EXPECT_EQ(counter.Calls, 1);
    TBitmapData again;
    EXPECT_TRUE(bitmap.Map(TMapAccess::maWrite, again));
    bitmap.Unmap(again);
}

TEST(UnmapGuard, AnExplicitUnmapIsNotRepeated)
{
    TBitmap bitmap(2, 2);
    TChangeCounter counter;
    counter.Attach(bitmap);
    {
        TBitmapData data;
        ASSERT_TRUE(bitmap.Map(TMapAccess::maWrite, data));
        // Declared after the record and so destroyed before it: its destructor can still look at
        // the record, which by then the explicit Unmap has cleared.
        Fw::TUnmapGuard guard(bitmap, data);
        bitmap.Unmap(data);
    }
    EXPECT_FALSE(bitmap.IsMapped());
    EXPECT_EQ(counter.Calls, 1);
    EXPECT_EQ(bitmap.ChangeCount(), 1u);
}

TEST(ClampPremultiplied, LowersChannelsAboveTheAlpha)
{
    struct Case {
        const char* name;
        std::uint32_t in;
        std::uint32_t out;
    };
    // Each colour channel becomes the smaller of itself and the alpha: in 0x60FF1070 the alpha is
    // 0x60, so FF and 70 drop to 60 and 10 stays.
    const Case cases[] = {
        {"opaque colour unchanged", 0xFF123456, 0xFF123456},
        {"valid half-transparent colour unchanged", 0x80400020, 0x80400020},
        {"channel equal to alpha unchanged", 0x80808080, 0x80808080},
        {"fully transparent black unchanged", 0x00000000, 0x00000000},
        {"the fill word: red lowered to alpha", 0x80FF0000, 0x80800000},
        {"every channel lowered", 0x40FF8041, 0x40404040},
        {"only the channels above alpha change", 0x60FF1070, 0x60601060},
        {"zero alpha clears the colour", 0x00FFFFFF, 0x00000000},
    };
    std::vector<std::uint32_t> in;
    for (const auto& c : cases)
        in.push_back(c.in);
    // All the words in one call, from every starting word, so that runs of several pixels and a
    // short tail both go through the clamp; and each word on its own.
    for (std::size_t first = 0; first < in.size(); ++first) {
        SCOPED_TRACE("from word " + std::to_string(first));
        // The marker fills the whole output, so the words before the starting one show that the
        // clamp wrote nothing ahead of its destination.
        std::vector<std::uint32_t> out(in.size(), 0xDEADBEEF);
        // With eight words the runs are eight down to one long, and the start moves on by four
        // bytes each time, so the clamp meets differently aligned addresses as well.
        Fw::ClampPremultiplied(in.data() + first, out.data() + first, in.size() - first);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(out[i], i < first ? 0xDEADBEEF : cases[i].out);
            EXPECT_EQ(in[i], cases[i].in) << "the source is not changed";
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", alone");
        std::uint32_t out = 0xDEADBEEF;
        Fw::ClampPremultiplied(&c.in, &out, 1);
        EXPECT_EQ(out, c.out);
    }
}

TEST(BlendPremultipliedOver, MatchesTheRoundedFormulaForEveryAlphaAndChannel)
{
    // Every alpha against every channel value, the colour channels above and below the alpha,
    // over a destination that walks through all values too: words in runs of four and a tail.
    std::vector<std::uint32_t> src;
    std::vector<std::uint32_t> dst;
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t c = 0; c < 256; c += 3) {
            src.push_back(a << 24 | c << 16 | (255 - c) << 8 | (c * 7 & 0xFF));
            dst.push_back(0x5A000000u | ((c * 13 + a) & 0xFF) << 16 | (a ^ c) << 8 | (255 - a));
        }
    // The 256 alphas with 86 channel values each make 22016 words, a multiple of four, so this
    // last word falls in the tail after the runs.
    src.push_back(0x80FF0000);
    dst.push_back(0xFFF0F0F0);
    const std::vector<std::uint32_t> before = dst;
    Fw::BlendPremultipliedOver(src.data(), dst.data(), src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::uint32_t a = src[i] >> 24;
        std::uint32_t expected = before[i] & 0xFF000000u;
        for (const int shift : {16, 8, 0}) {
            const std::uint32_t c = std::min(src[i] >> shift & 0xFF, a);
            const std::uint32_t d = before[i] >> shift & 0xFF;
            // The sum cannot overflow the channel: c is at most a, and the rounded part is at most
            // 255 - a. For the last pair, red is 128 + round(240 * 127 / 255) = 128 + 120 = 248,
            // or 0xF8.
            expected |= static_cast<std::uint32_t>(c + std::lround(d * (255.0 - a) / 255.0)) << shift;
        }
        ASSERT_EQ(dst[i], expected) << "source " << std::hex << src[i] << " over " << before[i];
    }
    EXPECT_EQ(dst.back() & 0xFFFFFF, 0xF87878u) << "the fill word over the window's background";
}

// Fills every pixel of `bitmap` with `word` through a mapping of `access`.
void Fill(TBitmap& bitmap, std::uint32_t word, TMapAccess access = TMapAccess::maWrite)
{
    TBitmapData data;
    ASSERT_TRUE(bitmap.Map(access, data));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            static_cast<std::uint32_t*>(data.Data)[y * data.Pitch / 4 + x] = word;
    bitmap.Unmap(data);
}

TEST(BitmapDrawCache, RefreshesOnlyWhenTheChangeCountMoves)
{
    TBitmap bitmap(3, 2);
    const std::size_t count = 3 * 2;
    Fill(bitmap, 0x80FF0000);
    Fw::TBitmapDrawCache& cache = bitmap.DrawCache();
    EXPECT_EQ(&cache, &bitmap.DrawCache()) << "one cache per bitmap";

    // The first update has to copy, and it clamps on the way: 0x80FF0000 becomes 0x80800000 in the
    // cache while the bitmap keeps its word.
    EXPECT_TRUE(cache.Update(bitmap));
    EXPECT_EQ(cache.Generation(), bitmap.ChangeCount());
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(cache.Pixels()[i], 0x80800000u);
        EXPECT_EQ(bitmap.Pixels()[i], 0x80FF0000u) << "drawing never changes the bitmap's words";
    }
    EXPECT_FALSE(cache.Update(bitmap)) << "no change, no refresh";

    // Words stored through a read mapping raise no change, so the copy stays as it was.
    Fill(bitmap, 0xFF0000FF, TMapAccess::maRead);
    // Staleness is judged by the change count and not by comparing pixels, so code that stores
    // pixels must map for writing or its work is not drawn.
    EXPECT_FALSE(cache.Update(bitmap));
    EXPECT_EQ(cache.Pixels()[0], 0x80800000u);

    // A write mapping does, and the copy follows.
    Fill(bitmap, 0x40FFFF00);
    EXPECT_TRUE(cache.Update(bitmap));
    EXPECT_EQ(cache.Generation(), bitmap.ChangeCount());
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(cache.Pixels()[i], 0x40404000u);
        EXPECT_EQ(bitmap.Pixels()[i], 0x40FFFF00u);
    }
    EXPECT_FALSE(cache.Update(bitmap));
}

TEST(BitmapDrawCache, ANewBitmapIsDrawnFromZeroedPixels)
{
    TBitmap bitmap(4, 4);
    Fw::TBitmapDrawCache& cache = bitmap.DrawCache();
    // A new bitmap's count is 0, so the cache cannot take a generation of 0 to mean that it is up
    // to date; it has to know that it has not been filled yet.
    EXPECT_TRUE(cache.Update(bitmap)) << "the first update fills the copy even with no change yet";
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(cache.Pixels()[i], 0u);
}

} // namespace
