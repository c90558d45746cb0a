#pragma once

#include "gfx/Bitmap.h"
#include "gfx/BitmapData.h"

namespace Fw {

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

} // namespace Fw
