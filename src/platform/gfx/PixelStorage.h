#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Fw {

// Zeroed pixel memory aligned to a cache line, freed by its owner.
struct TPixelFree {
    void operator()(std::uint32_t* pixels) const;
};
using TPixelStorage = std::unique_ptr<std::uint32_t, TPixelFree>;

// Words in a `width` x `height` image; 0 for an empty or negative size.
[[nodiscard]] std::size_t PixelCount(int width, int height);

// Storage for `count` words, or an empty pointer if it cannot be had (none for a count of 0).
[[nodiscard]] TPixelStorage AllocatePixels(std::size_t count);

} // namespace Fw
