#include "gfx/BilinearSampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Fw {

namespace {

// Where one output column (or row) samples the source: the two neighbouring pixels and the
// weight of the second, in 256ths.
struct TTap {
    int First;
    int Second;
    int Weight;
};

// The taps of `count` output pixels from `areaStart` on, `sourceStart` + `sourceSize` mapped onto
// `destStart` + `destSize` (device pixels), for a source `size` pixels long. Nearest sampling
// takes the pixel under the centre, filtered sampling mixes the two pixels around it by distance.
std::vector<TTap> Taps(int count, int areaStart, double sourceStart, double sourceSize, double destStart,
                       double destSize, int size, bool nearest)
{
    std::vector<TTap> taps(static_cast<std::size_t>(count));
    const double step = sourceSize / destSize;
    for (int i = 0; i < count; ++i) {
        const double centre = sourceStart + (areaStart + i + 0.5 - destStart) * step;
        if (nearest) {
            const int pixel = std::clamp(static_cast<int>(std::floor(centre)), 0, size - 1);
            taps[i] = {pixel, pixel, 0};
            continue;
        }
        const double position = std::clamp(centre - 0.5, 0.0, size - 1.0);
        const int first = static_cast<int>(position);
        taps[i] = {first, std::min(first + 1, size - 1), static_cast<int>(std::lround((position - first) * 256))};
    }
    return taps;
}

// The four 8-bit channels of a pixel, each in a 16-bit lane of one 64-bit word, so that one
// multiplication weighs all four.
std::uint64_t Spread(std::uint32_t pixel)
{
    std::uint64_t lanes = pixel;
    lanes = (lanes | lanes << 16) & 0x0000FFFF0000FFFFull;
    return (lanes | lanes << 8) & 0x00FF00FF00FF00FFull;
}

std::uint32_t Gather(std::uint64_t lanes)
{
    lanes = (lanes | lanes >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(lanes | lanes >> 16);
}

// `first` and `second` (spread) mixed by `weight` 256ths of the second, rounded. A lane holds
// at most 255 * 256 + 128 before the shift: nothing carries into the next one.
std::uint64_t Mix(std::uint64_t first, std::uint64_t second, int weight)
{
    const auto w = static_cast<std::uint64_t>(weight);
    return ((first * (256 - w) + second * w + 0x0080008000800080ull) >> 8) & 0x00FF00FF00FF00FFull;
}

} // namespace

// Each output row mixes its two source rows first, then each pixel its two columns of that mix.
void ResampleBilinear(const std::uint32_t* pixels, int width, int height, const TRectF& source, const TRectF& dest,
                      int areaLeft, int areaTop, bool nearest, std::uint32_t* out, int outWidth, int outHeight)
{
    const auto columns = Taps(outWidth, areaLeft, source.Left, source.Width(), dest.Left, dest.Width(), width, nearest);
    const auto rows = Taps(outHeight, areaTop, source.Top, source.Height(), dest.Top, dest.Height(), height, nearest);
    std::vector<std::uint64_t> mixed(static_cast<std::size_t>(width));
    std::uint32_t* target = out;
    for (const TTap& row : rows) {
        const std::uint32_t* upper = pixels + static_cast<std::ptrdiff_t>(row.First) * width;
        const std::uint32_t* lower = pixels + static_cast<std::ptrdiff_t>(row.Second) * width;
        for (int x = 0; x < width; ++x)
            mixed[x] = Mix(Spread(upper[x]), Spread(lower[x]), row.Weight);
        for (const TTap& column : columns)
            *target++ = Gather(Mix(mixed[column.First], mixed[column.Second], column.Weight));
    }
}

} // namespace Fw
