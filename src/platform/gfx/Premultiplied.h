#pragma once

#include <cstddef>
#include <cstdint>

namespace Fw {

// Copies `count` words from `src` to `dst`, lowering each colour channel above the alpha to it:
// the nearest valid premultiplied colour, which is how the canvases read a bitmap's words.
void ClampPremultiplied(const std::uint32_t* src, std::uint32_t* dst, std::size_t count);

// Composites `count` premultiplied words of `src` over the opaque pixels of `dst`, reading each
// colour channel above its alpha as the alpha: dst = min(c, a) + dst * (255 - a) / 255, rounded
// as Cairo rounds it. The alpha byte of `dst` is left as it was.
void BlendPremultipliedOver(const std::uint32_t* src, std::uint32_t* dst, std::size_t count);

} // namespace Fw
