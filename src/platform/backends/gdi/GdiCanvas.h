#pragma once

#include "gfx/Canvas.h"
#include "gfx/RenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// GDI handle types as windows.h declares them (STRICT), so that this header needs no windows.h.
struct HDC__;
struct HBITMAP__;
struct HFONT__;
struct HRGN__;

namespace Fw {

// Deleters for GDI handles held in std::unique_ptr.
struct TGdiObjectDeleter {
    void operator()(void* object) const;  // DeleteObject
};
struct TMemoryDcDeleter {
    void operator()(HDC__* dc) const;  // DeleteDC
};
using TBitmapHandle = std::unique_ptr<HBITMAP__, TGdiObjectDeleter>;
using TFontHandle = std::unique_ptr<HFONT__, TGdiObjectDeleter>;
using TMemoryDc = std::unique_ptr<HDC__, TMemoryDcDeleter>;

// A 32-bit top-down DIB section selected into a memory device context of its own: what bitmaps
// are drawn from and windows are painted into. Pixels are BGRA words, rows Width() * 4 bytes apart.
class TDibSection {
public:
    TDibSection(int width, int height);
    ~TDibSection();
    TDibSection(const TDibSection&) = delete;
    TDibSection& operator=(const TDibSection&) = delete;

    [[nodiscard]] HDC__* Dc() const { return FDc.get(); }
    [[nodiscard]] int Width() const { return FWidth; }
    [[nodiscard]] int Height() const { return FHeight; }
    // The pixel memory; call GdiFlush (Flush) before reading or writing it after GDI drew.
    [[nodiscard]] std::uint32_t* Bits() const { return FBits; }
    static void Flush();

private:
    int FWidth;
    int FHeight;
    std::uint32_t* FBits = nullptr;
    TBitmapHandle FBitmap;
    TMemoryDc FDc;
    void* FPrevious = nullptr;  // what the device context held before the DIB was selected
};

// A canvas on a GDI device context, with text in the system's default UI font, laid out by
// GdiText.h. The device context is borrowed, not owned. It takes device-independent coordinates and draws them `scale` times
// larger: the canvas keeps its origin itself, in device-independent pixels, and sets no GDI
// transform; every coordinate, line width and font height is scaled and rounded to whole device
// pixels before GDI sees it, so GDI draws shapes and text at device resolution.
class TGdiCanvas : public TCanvas {
public:
    explicit TGdiCanvas(HDC__* dc, float scale = 1);
    ~TGdiCanvas() override;
    TGdiCanvas(const TGdiCanvas&) = delete;
    TGdiCanvas& operator=(const TGdiCanvas&) = delete;

    void Save() override;
    void Restore() override;
    void Translate(float dx, float dy) override;
    void IntersectClip(const TRectF& rect) override;
    void FillRect(const TRectF& rect, TAlphaColor color, float radius) override;
    void StrokeRect(const TRectF& rect, TAlphaColor color, float thickness, float radius) override;
    // GDI draws text opaque: a colour with any alpha above zero is drawn at full strength.
    void FillText(const TRectF& rect, std::string_view text, const TFontSpec& font, TAlphaColor color,
                  const TTextLayout& layout) override;
    void DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity,
                    bool highSpeed) override;

private:
    struct TDeviceRect {
        int Left, Top, Right, Bottom;
        [[nodiscard]] bool Empty() const { return Right <= Left || Bottom <= Top; }
    };
    // `rect` in unrounded device coordinates, and rounded to whole device pixels.
    [[nodiscard]] TRectF ToDeviceF(const TRectF& rect) const;
    [[nodiscard]] TDeviceRect ToDevice(const TRectF& rect) const;
    void FillRegion(HRGN__* region, TAlphaColor color);

    HDC__* FDc;
    float FScale;
    TPointF FOrigin;  // device-independent pixels
    std::vector<TPointF> FSavedOrigins;
    std::unique_ptr<TDibSection> FSolid;  // one pixel, the colour of a translucent fill
};

// A render target on a TDibSection of `width` x `height` device pixels, drawn on at `scale`:
// windows paint into it and present it with BitBlt.
class TGdiRenderTarget : public TRenderTarget {
public:
    TGdiRenderTarget(int width, int height, float scale = 1);

    TCanvas& Canvas() override { return FCanvas; }
    int Width() const override { return FSurface.Width(); }
    int Height() const override { return FSurface.Height(); }
    const std::uint32_t* Pixels() override;
    int Pitch() const override { return FSurface.Width() * 4; }
    float Scale() const override { return FScale; }

    [[nodiscard]] HDC__* Dc() const { return FSurface.Dc(); }

private:
    TDibSection FSurface;
    float FScale;
    TGdiCanvas FCanvas;
};

} // namespace Fw
