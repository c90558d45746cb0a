/*
 * Keeps a clamped copy of a bitmap's words and renews it when the bitmap's change count differs
 * from the one last copied.
 */
#include "gfx/BitmapDrawCache.h"

#include "core/Exceptions.h"
#include "gfx/Bitmap.h"
#include "gfx/Premultiplied.h"

namespace Fw {

bool TBitmapDrawCache::Update(const TBitmap& bitmap)
{
    if (FValid && FGeneration == bitmap.ChangeCount())
        return false;
    const std::uint32_t* source = bitmap.Pixels();
    const std::size_t count = PixelCount(bitmap.Width(), bitmap.Height());
    if (!FPixels) {
        FPixels = AllocatePixels(count);
        if (!FPixels)
            throw EBitmapError("Cannot make the drawing copy of a bitmap");
    }
    ClampPremultiplied(source, FPixels.get(), count);
    // Recorded only after the copy is complete, so a failed allocation leaves the cache stale and
    // the next call tries again.
    FGeneration = bitmap.ChangeCount();
    FValid = true;
    return true;
}

} // namespace Fw
