#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace Fw {

// What a compositor may say is clamped to what a screen can show before anything is allocated for
// it: a scale of at most MAX_SCALE (the densest screens sold take 4), an output mode of at most
// MAX_DEVICE_SIDE device pixels a side.
constexpr int MAX_SCALE = 8;
constexpr int MAX_DEVICE_SIDE = 16384;

// A size in pixels, logical or device as the name of each use says.
struct TSize {
    int Width = 0;
    int Height = 0;
    friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// The compositor's outputs and their integer scales, by the name of their global. A scale the
// compositor announces takes effect with the output's done event, as the protocol says: its
// properties change together.
class TOutputScales {
public:
    void Add(std::uint32_t name);
    // The output's scale, clamped to 1 ... MAX_SCALE.
    void SetScale(std::uint32_t name, int factor);
    // The size of the output's current mode, in device pixels, each side clamped to
    // 0 ... MAX_DEVICE_SIDE (0: not known).
    void SetMode(std::uint32_t name, int width, int height);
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
    [[nodiscard]] float Height(std::uint32_t name) const { return Side(name, &TSize::Height); }
    // The height of the first output whose height is known, for a window on none yet.
    [[nodiscard]] float AnyHeight() const { return AnySide(&TSize::Height); }
    // The same for the width.
    [[nodiscard]] float Width(std::uint32_t name) const { return Side(name, &TSize::Width); }
    [[nodiscard]] float AnyWidth() const { return AnySide(&TSize::Width); }
    // The largest width and the largest height of the outputs, in logical pixels, rounded up;
    // 0 for a side that no output has told.
    [[nodiscard]] TSize Extent() const;

private:
    [[nodiscard]] float Side(std::uint32_t name, int TSize::*side) const;
    [[nodiscard]] float AnySide(int TSize::*side) const;

    struct TOutput {
        int Scale = 1;
        int Pending = 1;
        TSize Mode;
        TSize PendingMode;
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
