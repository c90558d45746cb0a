#include "gfx/Bitmap.h"

#include "core/Exceptions.h"
#include "gfx/BitmapDrawCache.h"

#include <limits>
#include <string>
#include <utility>

namespace Fw {

TBitmap::TBitmap(int width, int height) : FWidth(width < 0 ? 0 : width), FHeight(height < 0 ? 0 : height) {}

TBitmap::~TBitmap() = default;
TBitmap::TBitmap(TBitmap&&) noexcept = default;
TBitmap& TBitmap::operator=(TBitmap&&) noexcept = default;

bool TBitmap::MakeStorage() const
{
    if (!FPixels)
        FPixels = AllocatePixels(PixelCount(FWidth, FHeight));
    return FPixels != nullptr;
}

bool TBitmap::Map(TMapAccess access, TBitmapData& data)
{
    // Pitch, and the pixel indexes that SetPixel computes from it, are signed 32-bit.
    const std::size_t count = PixelCount(FWidth, FHeight);
    if (FMapped || count == 0
        || count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / BYTES_PER_PIXEL)
        || !MakeStorage())
        return false;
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
    if (!MakeStorage())
        throw EBitmapError("Cannot make the pixel storage of a " + std::to_string(FWidth) + " x "
                           + std::to_string(FHeight) + " bitmap");
    return FPixels.get();
}

TBitmapDrawCache& TBitmap::DrawCache() const
{
    if (!FDrawCache)
        FDrawCache = std::make_unique<TBitmapDrawCache>();
    return *FDrawCache;
}

} // namespace Fw
