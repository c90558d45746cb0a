#include "gfx/Premultiplied.h"

#include <initializer_list>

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

namespace {

// (t + (t >> 8) + 0x80) >> 8 with t = c * f: c * f / 255, rounded to the nearest.
inline std::uint32_t MulDiv255(std::uint32_t c, std::uint32_t f)
{
    const std::uint32_t t = c * f + 0x80;
    return (t + (t >> 8)) >> 8;
}

} // namespace

void BlendPremultipliedOver(const std::uint32_t* src, std::uint32_t* dst, std::size_t count)
{
    std::size_t i = 0;
#ifdef FW_HAVE_SSE2
    // Four pixels at a time, as this runs over the whole image area on every repaint: the source
    // is clamped as in ClampPremultiplied, the destination's channels widened to 16 bits and
    // multiplied by 255 - alpha, divided by 255 with rounding, narrowed and added.
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i keepAlpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Transparent pixels (all of a bitmap nobody has filled yet) leave the destination as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(w, alphaMask), zero)) == 0xFFFF)
            continue;
        __m128i a = _mm_and_si128(w, alphaMask);
        a = _mm_or_si128(a, _mm_srli_epi32(a, 8));
        a = _mm_or_si128(a, _mm_srli_epi32(a, 16));
        const __m128i s = _mm_andnot_si128(keepAlpha, _mm_min_epu8(w, a));
        const __m128i inverse = _mm_xor_si128(a, _mm_set1_epi8(static_cast<char>(0xFF)));  // 255 - a in every byte
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        auto scale = [&](__m128i d16, __m128i f16) {
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, f16), half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        const __m128i lo = scale(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(inverse, zero));
        const __m128i hi = scale(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(inverse, zero));
        const __m128i blended = _mm_add_epi8(_mm_packus_epi16(lo, hi), s);
        // The destination's own alpha byte stays.
        const __m128i out = _mm_or_si128(_mm_andnot_si128(keepAlpha, blended), _mm_and_si128(d, keepAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t w = src[i];
        const std::uint32_t a = w >> 24;
        std::uint32_t out = dst[i] & 0xFF000000u;
        for (const int shift : {16, 8, 0}) {
            const std::uint32_t c = (w >> shift) & 0xFF;
            const std::uint32_t d = (dst[i] >> shift) & 0xFF;
            out |= ((c < a ? c : a) + MulDiv255(d, 255 - a)) << shift;
        }
        dst[i] = out;
    }
}

} // namespace Fw
