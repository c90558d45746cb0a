#include "backends/gdi/GdiCanvas.h"

#include "backends/gdi/GdiText.h"

#include "core/Exceptions.h"
#include "gfx/BilinearSampler.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapDrawCache.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace Fw {

namespace {

COLORREF ColorRefOf(TAlphaColor color)
{
    return RGB(RedOf(color), GreenOf(color), BlueOf(color));
}

int Round(double value)
{
    return static_cast<int>(std::lround(value));
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

struct TRegionDeleter {
    void operator()(HRGN region) const { DeleteObject(region); }
};
using TRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, TRegionDeleter>;

// A rectangle, with corners rounded by `radius` if it is above zero.
TRegion MakeRegion(int left, int top, int right, int bottom, double radius)
{
    const int diameter = Round(2 * std::min({radius, (right - left) / 2.0, (bottom - top) / 2.0}));
    if (diameter <= 1)
        return TRegion(CreateRectRgn(left, top, right, bottom));
    // The rounded region covers one pixel less than its corners name on the right and bottom.
    return TRegion(CreateRoundRectRgn(left, top, right + 1, bottom + 1, diameter, diameter));
}

// Where a scaled copy of a bitmap was made from and for: the bitmap's drawing copy of one
// generation, its `Source` rectangle mapped onto `Dest` (device coordinates), sampled over the
// device pixels `Area` (left, top, right, bottom).
struct TScaledKey {
    std::uint64_t Generation = 0;
    TRectF Source;
    TRectF Dest;
    int Area[4] = {};
    bool Nearest = false;
    friend bool operator==(const TScaledKey&, const TScaledKey&) = default;
};

// What the canvas keeps with a bitmap: a DIB holding the bitmap's clamped drawing copy, brought
// up to date only when the copy's generation moved, and the last scaled copy drawn, so that
// repainting an unchanged picture does not sample it again.
class TGdiImage : public TNativeImage {
public:
    TGdiImage(int width, int height) : Dib(width, height) {}
    TDibSection Dib;
    std::optional<std::uint64_t> Generation;
    std::unique_ptr<TDibSection> Scaled;
    std::optional<TScaledKey> ScaledKey;
};

} // namespace

void TGdiObjectDeleter::operator()(void* object) const
{
    DeleteObject(static_cast<HGDIOBJ>(object));
}

void TMemoryDcDeleter::operator()(HDC dc) const
{
    DeleteDC(dc);
}

TDibSection::TDibSection(int width, int height) : FWidth(width), FHeight(height)
{
    if (width <= 0 || height <= 0)
        throw EPlatformError("Cannot make a drawing surface of " + SizeText(width, height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the top row comes first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    FBitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!FBitmap || bits == nullptr)
        throw EPlatformError("Cannot make a drawing surface of " + SizeText(width, height));
    FBits = static_cast<std::uint32_t*>(bits);
    FDc.reset(CreateCompatibleDC(nullptr));
    if (!FDc)
        throw EPlatformError("Cannot make a device context for a drawing surface");
    FPrevious = SelectObject(FDc.get(), FBitmap.get());
}

TDibSection::~TDibSection()
{
    SelectObject(FDc.get(), FPrevious);
}

void TDibSection::Flush()
{
    GdiFlush();
}

TGdiCanvas::TGdiCanvas(HDC dc, float scale) : FDc(dc), FScale(scale)
{
    if (!(scale > 0))
        throw EPlatformError("Cannot draw at a scale of " + std::to_string(scale));
    SetBkMode(FDc, TRANSPARENT);
}

TGdiCanvas::~TGdiCanvas() = default;

TRectF TGdiCanvas::ToDeviceF(const TRectF& rect) const
{
    return {(rect.Left + FOrigin.X) * FScale, (rect.Top + FOrigin.Y) * FScale, (rect.Right + FOrigin.X) * FScale,
            (rect.Bottom + FOrigin.Y) * FScale};
}

TGdiCanvas::TDeviceRect TGdiCanvas::ToDevice(const TRectF& rect) const
{
    const TRectF device = ToDeviceF(rect);
    return {Round(device.Left), Round(device.Top), Round(device.Right), Round(device.Bottom)};
}

void TGdiCanvas::Save()
{
    SaveDC(FDc);
    FSavedOrigins.push_back(FOrigin);
}

void TGdiCanvas::Restore()
{
    if (FSavedOrigins.empty())
        return;
    RestoreDC(FDc, -1);
    FOrigin = FSavedOrigins.back();
    FSavedOrigins.pop_back();
}

void TGdiCanvas::Translate(float dx, float dy)
{
    FOrigin.X += dx;
    FOrigin.Y += dy;
}

void TGdiCanvas::IntersectClip(const TRectF& rect)
{
    const TDeviceRect r = ToDevice(rect);
    IntersectClipRect(FDc, r.Left, r.Top, std::max(r.Left, r.Right), std::max(r.Top, r.Bottom));
}

void TGdiCanvas::FillRegion(HRGN rgn, TAlphaColor color)
{
    if (AlphaOf(color) == 0xFF) {
        SetDCBrushColor(FDc, ColorRefOf(color));
        FillRgn(FDc, rgn, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        return;
    }
    // GDI fills opaque only: blend one pixel of the colour over the region, by the colour's alpha.
    if (!FSolid)
        FSolid = std::make_unique<TDibSection>(1, 1);
    TDibSection::Flush();
    *FSolid->Bits() = 0xFF000000 | (color & 0x00FFFFFF);
    RECT box{};
    GetRgnBox(rgn, &box);
    SaveDC(FDc);
    ExtSelectClipRgn(FDc, rgn, RGN_AND);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, AlphaOf(color), 0};
    AlphaBlend(FDc, box.left, box.top, box.right - box.left, box.bottom - box.top, FSolid->Dc(), 0, 0, 1, 1, blend);
    RestoreDC(FDc, -1);
}

void TGdiCanvas::FillRect(const TRectF& rect, TAlphaColor color, float radius)
{
    const TDeviceRect r = ToDevice(rect);
    if (AlphaOf(color) == 0 || r.Empty())
        return;
    const TRegion region = MakeRegion(r.Left, r.Top, r.Right, r.Bottom, radius * FScale);
    FillRegion(region.get(), color);
}

void TGdiCanvas::StrokeRect(const TRectF& rect, TAlphaColor color, float thickness, float radius)
{
    const TDeviceRect r = ToDevice(rect);
    const int width = std::max(1, Round(thickness * FScale));
    if (AlphaOf(color) == 0 || r.Empty() || !(thickness > 0))
        return;
    const double deviceRadius = static_cast<double>(radius) * FScale;
    const TRegion outline = MakeRegion(r.Left, r.Top, r.Right, r.Bottom, deviceRadius);
    if (r.Right - r.Left > 2 * width && r.Bottom - r.Top > 2 * width) {
        const TRegion inside = MakeRegion(r.Left + width, r.Top + width, r.Right - width, r.Bottom - width,
                                          std::max(0.0, deviceRadius - width));
        CombineRgn(outline.get(), outline.get(), inside.get(), RGN_DIFF);
    }
    FillRegion(outline.get(), color);
}

void TGdiCanvas::FillText(const TRectF& rect, std::string_view text, const TFontSpec& font, TAlphaColor color,
                          const TTextLayout& layout)
{
    if (text.empty() || AlphaOf(color) == 0)
        return;
    // Laid out at the text's own size and drawn at device resolution in a font of the scaled size:
    // the same layout as MeasureText reports at every scale.
    const TGdiText laid = LayOutGdiText(text, font, layout.WordWrap ? rect.Width() : 0);
    const HGDIOBJ previous = SelectObject(FDc, GdiFontFor(font, Round(font.Size * FScale)));
    SetTextColor(FDc, ColorRefOf(color));
    SetBkMode(FDc, TRANSPARENT);
    DrawGdiText(FDc, laid, PlaceGdiText(laid.Flow, rect, layout), FScale, FOrigin);
    SelectObject(FDc, previous);
}

void TGdiCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity,
                            bool highSpeed)
{
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    if (width <= 0 || height <= 0 || !(source.Width() > 0) || !(source.Height() > 0) || !(dest.Width() > 0)
        || !(dest.Height() > 0) || !(opacity > 0))
        return;
    const TRectF deviceDest = ToDeviceF(dest);
    TDeviceRect to = ToDevice(dest);
    if (to.Empty())
        return;

    TBitmapDrawCache& cache = bitmap.DrawCache();
    cache.Update(bitmap);
    auto* image = dynamic_cast<TGdiImage*>(cache.Native.get());
    if (image == nullptr) {
        cache.Native = std::make_unique<TGdiImage>(width, height);
        image = static_cast<TGdiImage*>(cache.Native.get());
    }

    // AlphaBlend composites premultiplied BGRA, which is what the clamped copy holds.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(Round(std::min(opacity, 1.0f) * 255)), AC_SRC_ALPHA};
    const bool scaled = std::fabs(source.Width() - deviceDest.Width()) > 1e-3f
                        || std::fabs(source.Height() - deviceDest.Height()) > 1e-3f;
    if (scaled) {
        // AlphaBlend stretches by a nearest pixel of its own choosing whatever the stretch mode:
        // sample here, at device pixel centres, over the part of the destination that the clip
        // leaves, and blend that one to one.
        RECT clip{};
        GetClipBox(FDc, &clip);
        const TScaledKey key{cache.Generation(), source, deviceDest,
                             {std::max(to.Left, static_cast<int>(clip.left)), std::max(to.Top, static_cast<int>(clip.top)),
                              std::min(to.Right, static_cast<int>(clip.right)),
                              std::min(to.Bottom, static_cast<int>(clip.bottom))},
                             highSpeed};
        const int areaWidth = key.Area[2] - key.Area[0];
        const int areaHeight = key.Area[3] - key.Area[1];
        if (areaWidth <= 0 || areaHeight <= 0)
            return;
        if (image->ScaledKey != key) {
            if (!image->Scaled || image->Scaled->Width() != areaWidth || image->Scaled->Height() != areaHeight)
                image->Scaled = std::make_unique<TDibSection>(areaWidth, areaHeight);
            TDibSection::Flush();
            ResampleBilinear(cache.Pixels(), width, height, source, deviceDest, key.Area[0], key.Area[1], highSpeed,
                             image->Scaled->Bits(), areaWidth, areaHeight);
            image->ScaledKey = key;
        }
        AlphaBlend(FDc, key.Area[0], key.Area[1], areaWidth, areaHeight, image->Scaled->Dc(), 0, 0, areaWidth,
                   areaHeight, blend);
        return;
    }

    if (image->Generation != cache.Generation()) {
        TDibSection::Flush();
        std::memcpy(image->Dib.Bits(), cache.Pixels(), static_cast<std::size_t>(width) * height * 4);
        image->Generation = cache.Generation();
    }
    // One to one: whole source pixels, the part outside the bitmap cut off on both sides.
    TDeviceRect from{Round(source.Left), Round(source.Top), Round(source.Right), Round(source.Bottom)};
    if (from.Empty())
        return;
    if (from.Left < 0) { to.Left -= from.Left; from.Left = 0; }
    if (from.Top < 0) { to.Top -= from.Top; from.Top = 0; }
    if (from.Right > width) { to.Right -= from.Right - width; from.Right = width; }
    if (from.Bottom > height) { to.Bottom -= from.Bottom - height; from.Bottom = height; }
    if (from.Empty() || to.Empty())
        return;
    AlphaBlend(FDc, to.Left, to.Top, to.Right - to.Left, to.Bottom - to.Top, image->Dib.Dc(), from.Left, from.Top,
               from.Right - from.Left, from.Bottom - from.Top, blend);
}

TGdiRenderTarget::TGdiRenderTarget(int width, int height, float scale)
    : FSurface(width, height), FScale(scale), FCanvas(FSurface.Dc(), scale)
{
}

const std::uint32_t* TGdiRenderTarget::Pixels()
{
    TDibSection::Flush();
    return FSurface.Bits();
}

} // namespace Fw
