#include "backends/gdi/GdiRenderer.h"

#include "backends/gdi/GdiCanvas.h"
#include "backends/gdi/GdiText.h"
#include "core/Exceptions.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace Fw {

namespace {

// GDI draws only into memory it made itself (a DIB section): a target over lent pixels draws
// into its own and copies the picture into the lent memory when it is finished.
class TGdiBorrowingTarget : public TRenderTarget {
public:
    TGdiBorrowingTarget(const TBorrowedPixels& pixels, float scale) : FLent(pixels), FOwn(pixels.Width, pixels.Height, scale)
    {
        if (pixels.Pixels == nullptr || pixels.Pitch < pixels.Width * 4)
            throw EPlatformError("Cannot draw into pixels of " + std::to_string(pixels.Width) + " x "
                                 + std::to_string(pixels.Height) + " with rows " + std::to_string(pixels.Pitch)
                                 + " bytes apart");
    }
    TCanvas& Canvas() override { return FOwn.Canvas(); }
    int Width() const override { return FLent.Width; }
    int Height() const override { return FLent.Height; }
    float Scale() const override { return FOwn.Scale(); }
    int Pitch() const override { return FLent.Pitch; }
    const std::uint32_t* Pixels() override
    {
        const std::uint32_t* from = FOwn.Pixels();
        auto* to = reinterpret_cast<unsigned char*>(FLent.Pixels);
        for (int y = 0; y < FLent.Height; ++y)
            std::memcpy(to + static_cast<std::ptrdiff_t>(y) * FLent.Pitch, from + static_cast<std::ptrdiff_t>(y) * FLent.Width,
                        static_cast<std::size_t>(FLent.Width) * 4);
        return FLent.Pixels;
    }

private:
    TBorrowedPixels FLent;
    TGdiRenderTarget FOwn;
};

class TGdiRenderer : public IRenderer {
public:
    void Start() override {}

    std::unique_ptr<TRenderTarget> CreateRenderTarget(int width, int height, float scale) override
    {
        return std::make_unique<TGdiRenderTarget>(width, height, scale);
    }

    std::unique_ptr<TRenderTarget> CreateRenderTarget(const TBorrowedPixels& pixels, float scale) override
    {
        return std::make_unique<TGdiBorrowingTarget>(pixels, scale);
    }

    // The canvas lays text out at its own size, placed on whole pixels as DrawText placed it, and
    // draws that layout at device resolution, so one measurement holds on every target.
    TTextMetrics MeasureText(std::string_view text, const TFontSpec& font, const TRectF& rect,
                             const TTextLayout& layout) const override
    {
        const TGdiText laid = LayOutGdiText(text, font, layout.WordWrap ? rect.Width() : 0);
        return MeasureFlow(laid.Flow, PlaceGdiText(laid.Flow, rect, layout));
    }
};

} // namespace

std::unique_ptr<IRenderer> CreateGdiRenderer()
{
    return std::make_unique<TGdiRenderer>();
}

void PresentGdiTarget(TRenderTarget& target, HDC__* dc)
{
    auto& gdi = dynamic_cast<TGdiRenderTarget&>(target);
    BitBlt(dc, 0, 0, gdi.Width(), gdi.Height(), gdi.Dc(), 0, 0, SRCCOPY);
}

} // namespace Fw
