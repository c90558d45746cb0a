#include "backends/cairo/CairoCanvas.h"

#include "backends/Renderer.h"
#include "backends/cairo/Fonts.h"
#include "core/Exceptions.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

namespace Fw {

namespace {

void SetSourceColor(cairo_t* cr, TAlphaColor color)
{
    cairo_set_source_rgba(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0,
                          AlphaOf(color) / 255.0);
}

void RoundedRectPath(cairo_t* cr, const TRectF& r, double radius)
{
    const double w = r.Width();
    const double h = r.Height();
    if (radius <= 0 || w <= 0 || h <= 0) {
        cairo_rectangle(cr, r.Left, r.Top, w, h);
        return;
    }
    radius = std::min({radius, w / 2, h / 2});
    const double pi = 3.14159265358979323846;
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.Right - radius, r.Top + radius, radius, -pi / 2, 0);
    cairo_arc(cr, r.Right - radius, r.Bottom - radius, radius, 0, pi / 2);
    cairo_arc(cr, r.Left + radius, r.Bottom - radius, radius, pi / 2, pi);
    cairo_arc(cr, r.Left + radius, r.Top + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

struct TSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using TSurfacePtr = std::unique_ptr<cairo_surface_t, TSurfaceDeleter>;

struct TContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using TContextPtr = std::unique_ptr<cairo_t, TContextDeleter>;

struct TObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};

struct TFontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

// The Cairo surface a bitmap's drawing copy is seen through; made once per bitmap.
class TCairoImage : public TNativeImage {
public:
    TCairoImage(std::uint32_t* pixels, int width, int height)
        : Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                      CAIRO_FORMAT_ARGB32, width, height, width * 4))
    {
        if (cairo_surface_status(Surface.get()) != CAIRO_STATUS_SUCCESS)
            throw EBitmapError("Cannot draw a bitmap of " + std::to_string(width) + " x " + std::to_string(height));
    }
    TSurfacePtr Surface;
    std::uint64_t Generation = 0;
};

class TCairoRenderTarget : public TRenderTarget {
public:
    TCairoRenderTarget(int width, int height)
        : FSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          FContext(cairo_create(FSurface.get())), FCanvas(FContext.get())
    {
        if (cairo_status(FContext.get()) != CAIRO_STATUS_SUCCESS)
            throw EPlatformError("Cannot make a drawing surface of " + std::to_string(width) + " x "
                                 + std::to_string(height));
    }
    TCanvas& Canvas() override { return FCanvas; }
    int Width() const override { return cairo_image_surface_get_width(FSurface.get()); }
    int Height() const override { return cairo_image_surface_get_height(FSurface.get()); }
    const std::uint32_t* Pixels() override
    {
        cairo_surface_flush(FSurface.get());
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(FSurface.get()));
    }
    int Pitch() const override { return cairo_image_surface_get_stride(FSurface.get()); }

private:
    TSurfacePtr FSurface;
    TContextPtr FContext;
    TCairoCanvas FCanvas;
};

} // namespace

TCairoCanvas::TCairoCanvas(cairo_t* context) : FContext(context) {}
TCairoCanvas::~TCairoCanvas() = default;

void TCairoCanvas::Save() { cairo_save(FContext); }
void TCairoCanvas::Restore() { cairo_restore(FContext); }
void TCairoCanvas::Translate(float dx, float dy) { cairo_translate(FContext, dx, dy); }

void TCairoCanvas::IntersectClip(const TRectF& rect)
{
    cairo_rectangle(FContext, rect.Left, rect.Top, rect.Width(), rect.Height());
    cairo_clip(FContext);
}

void TCairoCanvas::FillRect(const TRectF& rect, TAlphaColor color, float radius)
{
    SetSourceColor(FContext, color);
    RoundedRectPath(FContext, rect, radius);
    cairo_fill(FContext);
}

void TCairoCanvas::StrokeRect(const TRectF& rect, TAlphaColor color, float thickness, float radius)
{
    const float half = thickness / 2;
    SetSourceColor(FContext, color);
    cairo_set_line_width(FContext, thickness);
    RoundedRectPath(FContext, rect.Inflated(-half, -half), radius - half);
    cairo_stroke(FContext);
}

void TCairoCanvas::FillText(const TRectF& rect, std::string_view text, const TFontSpec& font, TAlphaColor color,
                            const TTextLayout& layout)
{
    if (text.empty())
        return;
    std::unique_ptr<PangoLayout, TObjectDeleter> pango(pango_cairo_create_layout(FContext));
    std::unique_ptr<PangoFontDescription, TFontDescriptionDeleter> description(pango_font_description_new());
    pango_font_description_set_family(description.get(),
                                      font.Family.empty() ? DEFAULT_FONT_FAMILY : font.Family.c_str());
    pango_font_description_set_absolute_size(description.get(), font.Size * PANGO_SCALE);
    pango_font_description_set_weight(description.get(),
                                      font.Style == TFontStyle::Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(pango.get(), description.get());
    pango_layout_set_text(pango.get(), text.data(), static_cast<int>(text.size()));
    if (layout.WordWrap) {
        pango_layout_set_width(pango.get(), static_cast<int>(rect.Width() * PANGO_SCALE));
        pango_layout_set_wrap(pango.get(), PANGO_WRAP_WORD);
    }
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(pango.get(), &textWidth, &textHeight);

    auto offset = [](TTextAlign align, float room, int size) {
        switch (align) {
        case TTextAlign::Leading: return 0.0f;
        case TTextAlign::Center: return (room - static_cast<float>(size)) / 2;
        case TTextAlign::Trailing: return room - static_cast<float>(size);
        }
        return 0.0f;
    };
    if (layout.WordWrap)
        pango_layout_set_alignment(pango.get(), layout.HorzAlign == TTextAlign::Center ? PANGO_ALIGN_CENTER
                                              : layout.HorzAlign == TTextAlign::Trailing ? PANGO_ALIGN_RIGHT
                                                                                         : PANGO_ALIGN_LEFT);
    const float x = layout.WordWrap ? rect.Left : rect.Left + offset(layout.HorzAlign, rect.Width(), textWidth);
    const float y = rect.Top + offset(layout.VertAlign, rect.Height(), textHeight);
    SetSourceColor(FContext, color);
    cairo_move_to(FContext, x, y);
    pango_cairo_show_layout(FContext, pango.get());
}

void TCairoCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity,
                              bool highSpeed)
{
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0
        || dest.Width() <= 0 || dest.Height() <= 0 || !(opacity > 0))
        return;
    TBitmapDrawCache& cache = bitmap.DrawCache();
    cache.Update(bitmap);
    auto* image = dynamic_cast<TCairoImage*>(cache.Native.get());
    if (image == nullptr) {
        cache.Native = std::make_unique<TCairoImage>(cache.Pixels(), bitmap.Width(), bitmap.Height());
        image = static_cast<TCairoImage*>(cache.Native.get());
        image->Generation = cache.Generation();
    } else if (image->Generation != cache.Generation()) {
        cairo_surface_mark_dirty(image->Surface.get());
        image->Generation = cache.Generation();
    }

    cairo_save(FContext);
    cairo_rectangle(FContext, dest.Left, dest.Top, dest.Width(), dest.Height());
    cairo_clip(FContext);
    cairo_translate(FContext, dest.Left, dest.Top);
    cairo_scale(FContext, dest.Width() / source.Width(), dest.Height() / source.Height());
    cairo_set_source_surface(FContext, image->Surface.get(), -source.Left, -source.Top);
    cairo_pattern_t* pattern = cairo_get_source(FContext);
    cairo_pattern_set_filter(pattern, highSpeed ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (opacity >= 1)
        cairo_paint(FContext);
    else
        cairo_paint_with_alpha(FContext, opacity);
    cairo_restore(FContext);
}

std::unique_ptr<TRenderTarget> CreateRenderTarget(int width, int height)
{
    return std::make_unique<TCairoRenderTarget>(width, height);
}

} // namespace Fw
