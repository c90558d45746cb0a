#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Fw {

// Frees pixel memory; it knows how many bytes it frees.
struct TPixelFree {
    std::size_t Bytes = 0;
    void operator()(std::uint32_t* pixels) const;
};
// Pixel memory of its own, zeroed and page aligned, taken straight from the system: its pages
// are backed only once they are written, so a bitmap nobody has filled yet holds no memory, and
// all of it goes back to the system when it is freed.
using TPixelStorage = std::unique_ptr<std::uint32_t, TPixelFree>;

// Words in a `width` x `height` image; 0 for an empty or negative size.
[[nodiscard]] std::size_t PixelCount(int width, int height);

// Storage for `count` words, or an empty pointer if it cannot be had (none for a count of 0).
[[nodiscard]] TPixelStorage AllocatePixels(std::size_t count);

} // namespace Fw
