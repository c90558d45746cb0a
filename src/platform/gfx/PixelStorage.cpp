#include "gfx/PixelStorage.h"

#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace Fw {

void TPixelFree::operator()(std::uint32_t* pixels) const
{
#ifdef _WIN32
    VirtualFree(pixels, 0, MEM_RELEASE);
#else
    munmap(pixels, Bytes);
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
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / 8)
        return nullptr;
    const std::size_t bytes = count * 4;
#ifdef _WIN32
    void* memory = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#else
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        memory = nullptr;
#endif
    if (memory == nullptr)
        return nullptr;
    return TPixelStorage(static_cast<std::uint32_t*>(memory), TPixelFree{bytes});
}

} // namespace Fw
