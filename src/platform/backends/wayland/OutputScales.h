#pragma once

#include <cstdint>
#include <map>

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

} // namespace Fw
