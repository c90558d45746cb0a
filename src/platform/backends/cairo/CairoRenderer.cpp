#include "backends/cairo/CairoRenderer.h"

#include "backends/cairo/CairoCanvas.h"
#include "backends/cairo/Fonts.h"
#include "backends/cairo/PaintHeadroom.h"
#include "backends/cairo/TextLayout.h"
#include "core/Exceptions.h"

#include <cairo.h>

#include <string>

namespace Fw {

namespace {

struct TSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using TSurfacePtr = std::unique_ptr<cairo_surface_t, TSurfaceDeleter>;

struct TContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using TContextPtr = std::unique_ptr<cairo_t, TContextDeleter>;

class TCairoRenderTarget : public TRenderTarget {
public:
    // Draws into `surface` (X8R8G8B8), the new surface Cairo made or one over memory lent to it,
    // with the room that `lease` gives (PaintHeadroom.h).
    TCairoRenderTarget(std::unique_ptr<TPaintLease> lease, cairo_surface_t* surface, float scale)
        : FLease(std::move(lease)), FSurface(surface), FScale(scale)
    {
        // Drawing is in device-independent pixels: the surface's device scale makes Cairo
        // draw them at device resolution.
        if (cairo_surface_status(FSurface.get()) == CAIRO_STATUS_SUCCESS && scale > 0)
            cairo_surface_set_device_scale(FSurface.get(), scale, scale);
        FContext.reset(cairo_create(FSurface.get()));
        if (cairo_status(FContext.get()) != CAIRO_STATUS_SUCCESS || !(scale > 0))
            throw EPlatformError("Cannot make a drawing surface of " + std::to_string(Width()) + " x "
                                 + std::to_string(Height()));
        FCanvas = std::make_unique<TCairoCanvas>(FContext.get());
    }
    TCanvas& Canvas() override { return *FCanvas; }
    int Width() const override { return cairo_image_surface_get_width(FSurface.get()); }
    int Height() const override { return cairo_image_surface_get_height(FSurface.get()); }
    float Scale() const override { return FScale; }
    const std::uint32_t* Pixels() override
    {
        cairo_surface_flush(FSurface.get());
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(FSurface.get()));
    }
    int Pitch() const override { return cairo_image_surface_get_stride(FSurface.get()); }

private:
    // Given back last, once Cairo has freed what the drawing allocated.
    std::unique_ptr<TPaintLease> FLease;
    TSurfacePtr FSurface;
    float FScale;
    TContextPtr FContext;
    std::unique_ptr<TCairoCanvas> FCanvas;
};

class TCairoRenderer : public IRenderer {
public:
    void Start() override
    {
        InitFonts();
        SetPaintHeadroomAside();
    }

    std::unique_ptr<TRenderTarget> CreateRenderTarget(int width, int height, float scale) override
    {
        auto lease = std::make_unique<TPaintLease>();
        return std::make_unique<TCairoRenderTarget>(
            std::move(lease), cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), scale);
    }

    std::unique_ptr<TRenderTarget> CreateRenderTarget(const TBorrowedPixels& pixels, float scale) override
    {
        auto lease = std::make_unique<TPaintLease>();
        return std::make_unique<TCairoRenderTarget>(
            std::move(lease),
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.Pixels), CAIRO_FORMAT_RGB24,
                                                pixels.Width, pixels.Height, pixels.Pitch),
            scale);
    }

    // The layout is in device-independent pixels whatever the target's scale (the glyphs are
    // placed by HarfBuzz's unhinted advances and the line heights are the fonts' at the text's own
    // size), so one measurement holds on every target.
    TTextMetrics MeasureText(std::string_view text, const TFontSpec& font, const TRectF& rect,
                             const TTextLayout& layout) const override
    {
        const TTextBlock block = LayOutText(text, font, layout.WordWrap ? rect.Width() : 0);
        return MeasureFlow(block.Flow, PlaceText(block.Flow, rect, layout));
    }
};

} // namespace

std::unique_ptr<IRenderer> CreateCairoRenderer()
{
    return std::make_unique<TCairoRenderer>();
}

} // namespace Fw
