#include "gfx/Bitmap.h"

#include "core/Exceptions.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FW_HAVE_SSE2 1
#endif

namespace Fw {

namespace {

constexpr std::size_t PIXEL_ALIGNMENT = 64;

// Zeroed storage for `count` words, aligned to a cache line; nullptr if it cannot be had.
std::uint32_t* AllocatePixels(std::size_t count)
{
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / 4 - PIXEL_ALIGNMENT)
        return nullptr;
    const std::size_t bytes = (count * 4 + PIXEL_ALIGNMENT - 1) / PIXEL_ALIGNMENT * PIXEL_ALIGNMENT;
#ifdef _WIN32
    void* memory = _aligned_malloc(bytes, PIXEL_ALIGNMENT);
#else
    void* memory = std::aligned_alloc(PIXEL_ALIGNMENT, bytes);
#endif
    if (memory != nullptr)
        std::memset(memory, 0, bytes);
    return static_cast<std::uint32_t*>(memory);
}

void FreePixels(std::uint32_t* pixels)
{
#ifdef _WIN32
    _aligned_free(pixels);
#else
    std::free(pixels);
#endif
}

std::size_t PixelCount(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

} // namespace

void TBitmap::TFree::operator()(std::uint32_t* p) const { FreePixels(p); }
void TBitmapDrawCache::TFree::operator()(std::uint32_t* p) const { FreePixels(p); }

TBitmap::TBitmap(int width, int height) : FWidth(width < 0 ? 0 : width), FHeight(height < 0 ? 0 : height) {}

TBitmap::~TBitmap() = default;
TBitmap::TBitmap(TBitmap&&) noexcept = default;
TBitmap& TBitmap::operator=(TBitmap&&) noexcept = default;

void TBitmap::EnsureStorage() const
{
    if (FPixels)
        return;
    FPixels.reset(AllocatePixels(PixelCount(FWidth, FHeight)));
    if (!FPixels)
        throw EBitmapError("Cannot make the pixel storage of a " + std::to_string(FWidth) + " x "
                           + std::to_string(FHeight) + " bitmap");
}

bool TBitmap::Map(TMapAccess access, TBitmapData& data)
{
    // Pitch, and the pixel indexes that SetPixel computes from it, are signed 32-bit.
    if (FMapped || PixelCount(FWidth, FHeight) == 0
        || PixelCount(FWidth, FHeight) > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / BYTES_PER_PIXEL))
        return false;
    if (!FPixels) {
        FPixels.reset(AllocatePixels(PixelCount(FWidth, FHeight)));
        if (!FPixels)
            return false;
    }
    FMapped = true;
    data.PixelFormat = PixelFormat();
    data.Data = FPixels.get();
    data.Pitch = Pitch();
    data.Access = access;
    return true;
}

void TBitmap::Unmap(TBitmapData& data)
{
    // A record that holds no mapping (never mapped, or unmapped already) ends nothing, so a
    // guard's second Unmap cannot end a mapping that someone else made since.
    if (!FMapped || data.Data == nullptr)
        return;
    FMapped = false;
    data.Data = nullptr;
    if (data.Access != TMapAccess::maRead) {
        ++FChangeCount;
        if (OnChange)
            OnChange(*this);
    }
}

const std::uint32_t* TBitmap::Pixels() const
{
    EnsureStorage();
    return FPixels.get();
}

TBitmapDrawCache& TBitmap::DrawCache() const
{
    if (!FDrawCache)
        FDrawCache = std::make_unique<TBitmapDrawCache>();
    return *FDrawCache;
}

bool TBitmapDrawCache::Update(const TBitmap& bitmap)
{
    if (FValid && FGeneration == bitmap.ChangeCount())
        return false;
    const std::uint32_t* source = bitmap.Pixels();
    const std::size_t count = PixelCount(bitmap.Width(), bitmap.Height());
    if (!FPixels) {
        FPixels.reset(AllocatePixels(count));
        if (!FPixels)
            throw EBitmapError("Cannot make the drawing copy of a bitmap");
    }
    ClampPremultiplied(source, FPixels.get(), count);
    FGeneration = bitmap.ChangeCount();
    FValid = true;
    return true;
}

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
