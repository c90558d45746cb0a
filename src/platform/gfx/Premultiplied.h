#pragma once

#include <cstddef>
#include <cstdint>

namespace Fw {

// Copies `count` words from `src` to `dst`, lowering each colour channel above the alpha to it:
// the nearest valid premultiplied colour, which is how the canvases read a bitmap's words.
void ClampPremultiplied(const std::uint32_t* src, std::uint32_t* dst, std::size_t count);

} // namespace Fw
