#include "gfx/BitmapData.h"

#include "core/Exceptions.h"

#include <cstddef>
#include <cstring>

namespace Fw {

namespace {

// Pixel (x, y) of a record: row y begins y * pitch bytes after `data`, pixel x is x words into
// its row. For every pitch that is a whole number of pixels, which is every pitch a map fills
// in, that is word x + y * (pitch / bytes per pixel); for any other pitch it is still where the
// record says row y begins. The row offset is taken in signed 32-bit arithmetic like Pitch
// itself (Map hands out no bitmap larger than that reaches). The word is copied, not assigned,
// since such a pitch leaves the rows off word boundaries.
void StoreWord(void* data, std::int32_t pitch, int x, int y, std::uint32_t word)
{
    const auto rowOffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(pitch));
    auto* row = static_cast<unsigned char*>(data) + rowOffset;
    // Left to itself the compiler adds x to Data first and the row offset last, one instruction
    // more per call; holding the row start in a register keeps the order written here.
    asm("" : "+r"(row));
    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * BYTES_PER_PIXEL, &word, sizeof word);
}

// Every format but the bitmaps' own, and the error for pfUnknown, away from the path that a run
// takes 30 million times.
[[gnu::noinline, gnu::cold]] void SetConvertedPixel(const TBitmapData& data, int x, int y, TAlphaColor color)
{
    StoreWord(data.Data, data.Pitch, x, y, AlphaColorToPixel(color, data.PixelFormat));
}

} // namespace

// Kept out of line on purpose: one real call per pixel is what this accessor costs its callers.
// Its own work is held to what each call must do, eight instructions, because next to a call this
// cheap any one more shows: a call to the conversion helper, the pitch divided into whole pixels,
// or the row offset added last each cost a run a tenth of its time.
[[gnu::noinline]] void TBitmapData::SetPixel(int x, int y, TAlphaColor color)
{
    // Converting into pfA8R8G8B8, the bitmaps' own format, keeps the colour as it is.
    if (PixelFormat != TPixelFormat::pfA8R8G8B8) [[unlikely]] {
        SetConvertedPixel(*this, x, y, color);
        return;
    }
    StoreWord(Data, Pitch, x, y, color);
}

} // namespace Fw
