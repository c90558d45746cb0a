#pragma once

#include "gfx/BitmapData.h"
#include "gfx/PixelFormat.h"
#include "gfx/PixelStorage.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Fw {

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
    // bitmap's content: the next drawing shows them, and OnChange fires. (A mapping points
    // straight into the storage, so a drawing made while it is open may show the stores made so
    // far.) Unmapping a bitmap that is not mapped, or with a record that holds no mapping, does
    // nothing.
    void Unmap(TBitmapData& data);

    // Raised after the pixels changed through a write mapping.
    std::function<void(TBitmap& sender)> OnChange;

    // Counts the changes of the pixels; drawing caches compare it to know when to refresh.
    [[nodiscard]] std::uint64_t ChangeCount() const { return FChangeCount; }

    // The pixels as stored (rows Pitch() bytes apart), made on first use. Read-only view for
    // drawing and tests; writers go through Map. Raises EBitmapError if the storage cannot be made.
    [[nodiscard]] const std::uint32_t* Pixels() const;
    [[nodiscard]] std::int32_t Pitch() const { return FWidth * BYTES_PER_PIXEL; }

    // What the canvas of the running system keeps for drawing this bitmap; owned by the bitmap so
    // that it lives exactly as long as the pixels it was made from. Made on first use.
    [[nodiscard]] TBitmapDrawCache& DrawCache() const;

private:
    // Makes the pixel storage if there is none; false if it cannot be had.
    bool MakeStorage() const;

    int FWidth = 0;
    int FHeight = 0;
    bool FMapped = false;
    std::uint64_t FChangeCount = 0;
    mutable TPixelStorage FPixels;
    mutable std::unique_ptr<TBitmapDrawCache> FDrawCache;
};

} // namespace Fw
