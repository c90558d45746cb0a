#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace Fw {

// The compositor's outputs and their integer scales, by the name of their global. A scale the
// compositor announces takes effect with the output's done event, as the protocol says: its
// properties change together.
class TOutputScales {
public:
    void Add(std::uint32_t name);
    void SetScale(std::uint32_t name, int factor);
    // The height of the output's current mode, in device pixels.
    void SetHeight(std::uint32_t name, int height);
    // The output's announced properties are complete. Returns whether its scale changed.
    bool Done(std::uint32_t name);
    void Remove(std::uint32_t name);
    [[nodiscard]] bool Has(std::uint32_t name) const { return FOutputs.count(name) != 0; }
    // The scale of output `name`, 0 if there is no such output.
    [[nodiscard]] int Scale(std::uint32_t name) const;
    // The largest scale of every output (1 with none): the best guess for a window before the
    // compositor says which outputs it is on.
    [[nodiscard]] int Largest() const;
    // The height of output `name` in logical pixels (its current mode over its scale); 0 where the
    // compositor has not said it or there is no such output.
    [[nodiscard]] float Height(std::uint32_t name) const;
    // The height of the first output whose height is known, for a window on none yet.
    [[nodiscard]] float AnyHeight() const;

private:
    struct TOutput {
        int Scale = 1;
        int Pending = 1;
        int Height = 0;
        int PendingHeight = 0;
    };
    std::map<std::uint32_t, TOutput> FOutputs;
};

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
    // The compositor's preferred scale in 120ths (wp_fractional_scale_v1); 0 takes it back.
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
