#pragma once

#include "gfx/NativeImage.h"
#include "gfx/PixelStorage.h"

#include <cstdint>
#include <memory>

namespace Fw {

class TBitmap;

// The pixels a canvas draws from: a copy of the bitmap in which every colour channel above the
// alpha is lowered to the alpha, the nearest valid premultiplied colour. Refreshed only when the
// bitmap's change count moved, so a repaint without a change costs no pass over the pixels.
class TBitmapDrawCache {
public:
    // Brings the copy up to date with `bitmap`; returns true if it had to be refreshed. Raises
    // EBitmapError if the copy cannot be made.
    bool Update(const TBitmap& bitmap);

    [[nodiscard]] std::uint32_t* Pixels() { return FPixels.get(); }
    [[nodiscard]] std::uint64_t Generation() const { return FGeneration; }

    // Owned by the cache; the canvas backend sets and reads it.
    std::unique_ptr<TNativeImage> Native;

private:
    TPixelStorage FPixels;
    std::uint64_t FGeneration = 0;
    bool FValid = false;
};

} // namespace Fw
