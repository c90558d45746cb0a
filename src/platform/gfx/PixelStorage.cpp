#include "gfx/PixelStorage.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Fw {

namespace {

constexpr std::size_t PIXEL_ALIGNMENT = 64;

} // namespace

void TPixelFree::operator()(std::uint32_t* pixels) const
{
#ifdef _WIN32
    _aligned_free(pixels);
#else
    std::free(pixels);
#endif
}

std::size_t PixelCount(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

TPixelStorage AllocatePixels(std::size_t count)
{
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / 4 - PIXEL_ALIGNMENT)
        return nullptr;
    const std::size_t bytes = (count * 4 + PIXEL_ALIGNMENT - 1) / PIXEL_ALIGNMENT * PIXEL_ALIGNMENT;
#ifdef _WIN32
    void* memory = _aligned_malloc(bytes, PIXEL_ALIGNMENT);
#else
    void* memory = std::aligned_alloc(PIXEL_ALIGNMENT, bytes);
#endif
    if (memory != nullptr)
        std::memset(memory, 0, bytes);
    return TPixelStorage(static_cast<std::uint32_t*>(memory));
}

} // namespace Fw
