#pragma once

#include "backends/wayland/OutputScales.h"

#include <cstdint>
#include <set>

namespace Fw {

// The scale one window is drawn at: the fractional scale the compositor prefers where it says
// one, else the largest integer scale of the outputs the window is on. Off every output (while
// it moves, or before it is first shown) it keeps the scale it had. Each call returns whether
// the scale changed, so that the window is drawn again.
class TWindowScale {
public:
    explicit TWindowScale(int initial) : FBufferScale(initial < 1 ? 1 : initial) {}

    bool Entered(std::uint32_t output, const TOutputScales& outputs);
    bool Left(std::uint32_t output, const TOutputScales& outputs);
    // An output's scale changed or an output went.
    bool Update(const TOutputScales& outputs);
    // The compositor's preferred scale in 120ths (wp_fractional_scale_v1), at most MAX_SCALE;
    // 0 takes it back.
    bool Prefer(std::uint32_t scale120);

    // Device pixels per logical pixel.
    [[nodiscard]] float Scale() const;
    // The integer scale of the outputs the window is on, for wl_surface.set_buffer_scale.
    [[nodiscard]] int BufferScale() const { return FBufferScale; }
    // The outputs the window is on, by the names of their globals.
    [[nodiscard]] const std::set<std::uint32_t>& Outputs() const { return FOn; }
    // Whether the picture is drawn at a preferred fractional scale and shown through a viewport.
    [[nodiscard]] bool Fractional() const { return FScale120 != 0; }

private:
    std::set<std::uint32_t> FOn;  // the outputs the window is on
    int FBufferScale = 1;
    std::uint32_t FScale120 = 0;
};

} // namespace Fw
