#include "gfx/Premultiplied.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FW_HAVE_SSE2 1
#endif

namespace Fw {

void ClampPremultiplied(const std::uint32_t* src, std::uint32_t* dst, std::size_t count)
{
    std::size_t i = 0;
#ifdef FW_HAVE_SSE2
    // Four pixels at a time, as this runs over every pixel on the first paint after each change:
    // each pixel's alpha is copied into all four of its bytes, and a bytewise minimum then lowers
    // every colour channel above it and keeps the alpha itself.
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i a = _mm_and_si128(w, alphaMask);
        a = _mm_or_si128(a, _mm_srli_epi32(a, 8));
        a = _mm_or_si128(a, _mm_srli_epi32(a, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_min_epu8(w, a));
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t w = src[i];
        const std::uint32_t a = w >> 24;
        std::uint32_t r = (w >> 16) & 0xFF;
        std::uint32_t g = (w >> 8) & 0xFF;
        std::uint32_t b = w & 0xFF;
        r = r < a ? r : a;
        g = g < a ? g : a;
        b = b < a ? b : a;
        dst[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

} // namespace Fw
