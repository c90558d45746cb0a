#pragma once

#include "gfx/Types.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Fw {

// Layout of one pixel in memory. Only pfA8R8G8B8 is used for bitmaps; pfA8B8G8R8 exists so
// that colour conversion is a real step of SetPixel, not an assumption.
enum class TPixelFormat : std::uint8_t { pfUnknown, pfA8R8G8B8, pfA8B8G8R8 };

enum class TMapAccess : std::uint8_t { maRead = 0, maWrite = 1, maReadWrite = 2 };

// Bytes one pixel takes in every pixel format above but pfUnknown.
constexpr int BYTES_PER_PIXEL = 4;

// Converts a colour into the word that `format` stores for it.
[[nodiscard]] std::uint32_t AlphaColorToPixel(TAlphaColor color, TPixelFormat format);

// What a map of a bitmap hands out: valid from a successful TBitmap::Map until the Unmap.
struct TBitmapData {
    TPixelFormat PixelFormat = TPixelFormat::pfUnknown;
    void* Data = nullptr;       // first byte of pixel (0, 0); nullptr when not mapped
    std::int32_t Pitch = 0;     // bytes from the start of one row to the start of the next
    TMapAccess Access = TMapAccess::maRead;

    // Stores `color`, converted into PixelFormat, at pixel (x, y): x words into the row that
    // begins y * Pitch bytes from Data, which for a pitch of whole pixels (every pitch a map
    // fills in) is word x + y * (Pitch / bytes per pixel). No bounds check; deliberately one
    // out-of-line call per pixel. Raises EBitmapError for pfUnknown (a record never mapped).
    void SetPixel(int x, int y, TAlphaColor color);
};

class TBitmapDrawCache;

// An off-screen 32-bit premultiplied ARGB image (pfA8R8G8B8). Its pixel storage is one aligned,
// zeroed buffer made at the first map or draw. Move-only.
class TBitmap {
public:
    TBitmap(int width, int height);
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    TBitmap(TBitmap&&) noexcept;
    TBitmap& operator=(TBitmap&&) noexcept;

    [[nodiscard]] int Width() const { return FWidth; }
    [[nodiscard]] int Height() const { return FHeight; }
    [[nodiscard]] TPixelFormat PixelFormat() const { return TPixelFormat::pfA8R8G8B8; }
    [[nodiscard]] bool IsMapped() const { return FMapped; }

    // Fills `data` with a pointer straight into the pixel storage (no copy), making the storage
    // first if there is none. Returns false, leaving `data` unmapped, if the bitmap is empty,
    // already mapped, larger than a signed 32-bit byte count reaches (2 GiB), or its storage
    // cannot be allocated.
    [[nodiscard]] bool Map(TMapAccess access, TBitmapData& data);

    // Ends the mapping that `data` holds. For a write mapping the stored words become the
    // bitmap's content and OnChange fires. Unmapping a bitmap that is not mapped, or with a
    // record that holds no mapping, does nothing.
    void Unmap(TBitmapData& data);

    // Raised after the pixels changed through a write mapping.
    std::function<void(TBitmap& sender)> OnChange;

    // Counts the changes of the pixels; drawing caches compare it to know when to refresh.
    [[nodiscard]] std::uint64_t ChangeCount() const { return FChangeCount; }

    // The pixels as stored (rows Pitch() bytes apart), made on first use. Read-only view for
    // drawing and tests; writers go through Map.
    [[nodiscard]] const std::uint32_t* Pixels() const;
    [[nodiscard]] std::int32_t Pitch() const { return FWidth * BYTES_PER_PIXEL; }

    // What the canvas of the running system keeps for drawing this bitmap; owned by the bitmap so
    // that it lives exactly as long as the pixels it was made from.
    [[nodiscard]] TBitmapDrawCache& DrawCache() const;

private:
    void EnsureStorage() const;

    int FWidth = 0;
    int FHeight = 0;
    bool FMapped = false;
    std::uint64_t FChangeCount = 0;
    struct TFree { void operator()(std::uint32_t* p) const; };
    mutable std::unique_ptr<std::uint32_t, TFree> FPixels;
    mutable std::unique_ptr<TBitmapDrawCache> FDrawCache;
};

// Ends a mapping on every way out of a scope: an explicit Unmap stays where the algorithm has
// it, and this unmaps only if an error leaves early (a second Unmap does nothing).
class TUnmapGuard {
public:
    TUnmapGuard(TBitmap& bitmap, TBitmapData& data) : FBitmap(bitmap), FData(data) {}
    ~TUnmapGuard() { FBitmap.Unmap(FData); }
    TUnmapGuard(const TUnmapGuard&) = delete;
    TUnmapGuard& operator=(const TUnmapGuard&) = delete;

private:
    TBitmap& FBitmap;
    TBitmapData& FData;
};

// Extra data a canvas backend keeps with a bitmap (for example a native surface).
class TNativeImage {
public:
    virtual ~TNativeImage() = default;
};

// The pixels a canvas draws from: a copy of the bitmap in which every colour channel above the
// alpha is lowered to the alpha, the nearest valid premultiplied colour. Refreshed only when the
// bitmap's change count moved, so a repaint without a change costs no pass over the pixels.
class TBitmapDrawCache {
public:
    // Brings the copy up to date with `bitmap`; returns true if it had to be refreshed.
    bool Update(const TBitmap& bitmap);

    [[nodiscard]] std::uint32_t* Pixels() { return FPixels.get(); }
    [[nodiscard]] std::uint64_t Generation() const { return FGeneration; }

    // Owned by the cache; the canvas backend sets and reads it.
    std::unique_ptr<TNativeImage> Native;

private:
    struct TFree { void operator()(std::uint32_t* p) const; };
    std::unique_ptr<std::uint32_t, TFree> FPixels;
    std::uint64_t FGeneration = 0;
    bool FValid = false;
};

// Copies `count` words from `src` to `dst`, lowering each colour channel above the alpha to it.
void ClampPremultiplied(const std::uint32_t* src, std::uint32_t* dst, std::size_t count);

} // namespace Fw
