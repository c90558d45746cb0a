#pragma once

#include "gfx/Types.h"

#include <cstdint>

namespace Fw {

// Samples the premultiplied `pixels` of a `width` x `height` image, its rectangle `source`
// (image pixels) mapped onto `dest` (device pixels), into `out`: `outWidth` x `outHeight` device
// pixels in rows of `outWidth` words, whose top left is device pixel (`areaLeft`, `areaTop`).
// Samples are taken at device pixel centres and edge pixels extend outwards. `nearest` takes the
// pixel under each centre; otherwise the two pixels on either side of it, in each direction, are
// mixed by distance in steps of 1/256 (bilinear). Mixing premultiplied colour keeps every channel
// at or below its alpha. The result is exact integer arithmetic, the same on every system.
void ResampleBilinear(const std::uint32_t* pixels, int width, int height, const TRectF& source, const TRectF& dest,
                      int areaLeft, int areaTop, bool nearest, std::uint32_t* out, int outWidth, int outHeight);

} // namespace Fw
