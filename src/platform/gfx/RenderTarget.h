#pragma once

#include "gfx/Canvas.h"

#include <cstdint>

namespace Fw {

// A canvas together with the 32-bit pixel memory it draws into (X8R8G8B8, rows Pitch() bytes
// apart, top row first). Windows paint into one of these and present it. The canvas takes
// device-independent coordinates and draws them Scale() times larger, at device resolution.
class TRenderTarget {
public:
    virtual ~TRenderTarget() = default;
    [[nodiscard]] virtual TCanvas& Canvas() = 0;
    // Size in device pixels.
    [[nodiscard]] virtual int Width() const = 0;
    [[nodiscard]] virtual int Height() const = 0;
    [[nodiscard]] virtual float Scale() const = 0;
    [[nodiscard]] virtual const std::uint32_t* Pixels() = 0;  // finishes pending drawing first
    [[nodiscard]] virtual int Pitch() const = 0;

    [[nodiscard]] std::uint32_t PixelAt(int x, int y) { return Pixels()[y * (Pitch() / 4) + x]; }
};

} // namespace Fw
