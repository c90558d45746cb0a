/*
 * Holds the two single-store functions that the per-pixel loops call.
 */
#include "ReferenceLoops.h"

namespace Bench {

[[gnu::noinline]] void StorePixel(void* data, std::int32_t pitch, int x, int y, std::uint32_t word)
{
    // The offset is in bytes; x then counts 32-bit words.
    auto* row = static_cast<unsigned char*>(data) + static_cast<std::ptrdiff_t>(y) * pitch;
    reinterpret_cast<std::uint32_t*>(row)[x] = word;
}

[[gnu::noinline]] void StoreOneWord(std::uint32_t* row, int x, std::uint32_t word)
{
    row[x] = word;
}

} // namespace Bench
