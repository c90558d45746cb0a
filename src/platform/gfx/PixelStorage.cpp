/*
 * Sizes, allocates and frees pixel memory, the deleter carrying the byte count that FreePages
 * needs.
 */
#include "gfx/PixelStorage.h"

#include "core/PageMemory.h"

#include <limits>

namespace Fw {

void TPixelFree::operator()(std::uint32_t* pixels) const
{
    FreePages(pixels, Bytes);
}

std::size_t PixelCount(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying: 50000 x 50000 would overflow an int.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

TPixelStorage AllocatePixels(std::size_t count)
{
    // The limit keeps count * 4 from wrapping round.
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / 8)
        return nullptr;
    const std::size_t bytes = count * 4;
    void* memory = AllocatePages(bytes);
    if (memory == nullptr)
        return nullptr;
    return TPixelStorage(static_cast<std::uint32_t*>(memory), TPixelFree{bytes});
}

} // namespace Fw
