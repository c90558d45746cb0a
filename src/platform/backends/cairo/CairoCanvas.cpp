/*
 * Draws rectangles, text and bitmaps on a borrowed Cairo context. Shapes become paths that are
 * filled or stroked, and text is laid out, placed in its rectangle and then shown. A bitmap goes
 * one of two ways: pixels that fall exactly on device pixels are blended straight into the
 * target's memory, and the rest are painted by Cairo from a surface kept in the bitmap's draw
 * cache. The context's transform and clip carry over from call to call and both ways obey them, so
 * a change lasts until the matching Restore.
 */
#include "backends/cairo/CairoCanvas.h"

#include "backends/cairo/TextLayout.h"
#include "core/Exceptions.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapDrawCache.h"
#include "gfx/Premultiplied.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace Fw {

namespace {

void SetSourceColor(cairo_t* cr, TAlphaColor color)
{
    // Cairo takes components from 0 to 1, not multiplied by alpha: a channel of 128 becomes about
    // 0.502.
    cairo_set_source_rgba(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0,
                          AlphaOf(color) / 255.0);
}

void RoundedRectPath(cairo_t* cr, const TRectF& r, double radius)
{
    const double w = r.Width();
    const double h = r.Height();
    // StrokeRect can pass a negative radius: square corners with a thickness of 2 give -1, which
    // ends here as a plain rectangle.
    if (radius <= 0 || w <= 0 || h <= 0) {
        cairo_rectangle(cr, r.Left, r.Top, w, h);
        return;
    }
    // Keeps opposite corners from overlapping: a 10 x 4 rectangle asked for radius 6 gets 2, so
    // its short ends become half circles.
    radius = std::min({radius, w / 2, h / 2});
    const double pi = 3.14159265358979323846;
    // Without a new sub-path, the first arc would be joined by a line to any current point. Each
    // later arc is joined to the one before, which draws the right, bottom and left edges; closing
    // the path draws the top one.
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

// The Cairo surface a bitmap's drawing copy is seen through; made once per bitmap.
class TCairoImage : public TNativeImage {
public:
    // The surface uses the pixels in place, without copying them, so they must outlive it. Rows
    // are packed, four bytes a pixel.
    TCairoImage(std::uint32_t* pixels, int width, int height)
        : Surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                      CAIRO_FORMAT_ARGB32, width, height, width * 4))
    {
        // Cairo reports failure through an error surface, not a null pointer, hence the status
        // check.
        if (cairo_surface_status(Surface.get()) != CAIRO_STATUS_SUCCESS)
            throw EBitmapError("Cannot draw a bitmap of " + std::to_string(width) + " x " + std::to_string(height));
    }
    TSurfacePtr Surface;
    // The cache generation last made known to Cairo; DrawBitmap compares it to see whether the
    // pixels have changed.
    std::uint64_t Generation = 0;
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
    // The new clip is the overlap with the old one, so only Restore can widen it again.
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
    // A stroke lies half on each side of its path. Moving the path inwards by half keeps the outer
    // edge on the rectangle: thickness 2 and radius 5 give a path inset by 1 with radius 4, whose
    // outer curve has radius 5.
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
    // The wrap width is chosen as in the renderer's MeasureText, so that measured and drawn text
    // break alike.
    const TTextBlock block = LayOutText(text, font, layout.WordWrap ? rect.Width() : 0);
    SetSourceColor(FContext, color);
    DrawTextBlock(FContext, block, PlaceText(block.Flow, rect, layout));
}

bool TCairoCanvas::BlendOneToOne(const TBitmap& bitmap, const TRectF& source, const TRectF& dest)
{
    // Whole source pixels onto whole device pixels of the same size, with no scale or rotation.
    cairo_surface_t* target = cairo_get_target(FContext);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE
        || (cairo_image_surface_get_format(target) != CAIRO_FORMAT_RGB24
            && cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32))
        return false;
    double deviceScaleX = 0, deviceScaleY = 0;
    cairo_surface_get_device_scale(target, &deviceScaleX, &deviceScaleY);
    cairo_matrix_t matrix;
    cairo_get_matrix(FContext, &matrix);
    const double left = dest.Left * deviceScaleX + matrix.x0 * deviceScaleX;
    const double top = dest.Top * deviceScaleY + matrix.y0 * deviceScaleY;
    // The limit keeps the later conversions to int in range, and also turns away infinities; NaN
    // fails the first comparison.
    auto whole = [](double v) { return v == std::floor(v) && std::abs(v) < 1e6; };
    // The source must lie inside the bitmap, because the row pointers below are computed without
    // further bounds checks.
    if (deviceScaleX != 1 || deviceScaleY != 1 || matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0
        || matrix.yx != 0 || !whole(left) || !whole(top) || !whole(source.Left) || !whole(source.Top)
        || source.Width() != dest.Width() || source.Height() != dest.Height() || !whole(source.Width())
        || !whole(source.Height()) || source.Left < 0 || source.Top < 0 || source.Right > bitmap.Width()
        || source.Bottom > bitmap.Height())
        return false;
    // The clip, as device rectangles; a clip that is not a set of rectangles takes the general path.
    std::unique_ptr<cairo_rectangle_list_t, void (*)(cairo_rectangle_list_t*)> clip(
        cairo_copy_clip_rectangle_list(FContext), cairo_rectangle_list_destroy);
    if (clip->status != CAIRO_STATUS_SUCCESS)
        return false;
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    const int stride = cairo_image_surface_get_stride(target);
    const std::uint32_t* pixels = bitmap.Pixels();
    // Cairo must finish pending drawing before the memory is touched directly, and be told
    // afterwards which part changed.
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    // An empty clip has no rectangles: nothing is blended, yet the bitmap counts as drawn.
    for (int i = 0; i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        // Clip rectangles are in user space: whole device pixels under a translation by whole pixels.
        const auto x0 = static_cast<int>(std::max({left, std::ceil(r.x + matrix.x0), 0.0}));
        const auto y0 = static_cast<int>(std::max({top, std::ceil(r.y + matrix.y0), 0.0}));
        const auto x1 = static_cast<int>(std::min({left + dest.Width(), std::floor(r.x + r.width + matrix.x0),
                                                   static_cast<double>(width)}));
        const auto y1 = static_cast<int>(std::min({top + dest.Height(), std::floor(r.y + r.height + matrix.y0),
                                                   static_cast<double>(height)}));
        if (x1 <= x0 || y1 <= y0)
            continue;
        for (int y = y0; y < y1; ++y) {
            // With left at 15, source.Left at 0 and a clip starting at 20, reading starts in
            // bitmap column 5. Bitmap rows are Width pixels apart, target rows stride bytes.
            const std::uint32_t* from = pixels + static_cast<std::size_t>(y - top + source.Top) * bitmap.Width()
                                        + static_cast<std::size_t>(x0 - left + source.Left);
            auto* to = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride) + x0;
            BlendPremultipliedOver(from, to, static_cast<std::size_t>(x1 - x0));
        }
        cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
    }
    return true;
}

void TCairoCanvas::DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity,
                              bool highSpeed)
{
    // Empty sizes would divide by zero in the scale below; the negated test also rejects a NaN
    // opacity.
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0
        || dest.Width() <= 0 || dest.Height() <= 0 || !(opacity > 0))
        return;
    // One to one at full opacity (the image area on an unscaled screen): blended straight from the
    // bitmap, with no drawing copy to keep. Filtering changes nothing there, so both ways agree.
    if (opacity >= 1 && BlendOneToOne(bitmap, source, dest))
        return;
    TBitmapDrawCache& cache = bitmap.DrawCache();
    cache.Update(bitmap);
    // Null if the cache holds no image yet or one of another type; either way a new one takes its
    // place.
    auto* image = dynamic_cast<TCairoImage*>(cache.Native.get());
    if (image == nullptr) {
        cache.Native = std::make_unique<TCairoImage>(cache.Pixels(), bitmap.Width(), bitmap.Height());
        image = static_cast<TCairoImage*>(cache.Native.get());
        image->Generation = cache.Generation();
    } else if (image->Generation != cache.Generation()) {
        // Cairo may hold data derived from the old pixels, so it is told of the change before the
        // surface is used again.
        cairo_surface_mark_dirty(image->Surface.get());
        image->Generation = cache.Generation();
    }

    cairo_save(FContext);
    cairo_rectangle(FContext, dest.Left, dest.Top, dest.Width(), dest.Height());
    cairo_clip(FContext);
    // Maps source onto dest: for a source 20 wide from x = 10 and a dest 40 wide at 100, column 10
    // lands at 100 and the end, 30, at 140. The clip is set first, while coordinates are still
    // unscaled.
    cairo_translate(FContext, dest.Left, dest.Top);
    cairo_scale(FContext, dest.Width() / source.Width(), dest.Height() / source.Height());
    cairo_set_source_surface(FContext, image->Surface.get(), -source.Left, -source.Top);
    cairo_pattern_t* pattern = cairo_get_source(FContext);
    cairo_pattern_set_filter(pattern, highSpeed ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Repeats the edge pixels outwards, so that smoothing at the bitmap's border does not mix in
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Painting covers the whole clip, which the rectangle above has limited to dest.
    if (opacity >= 1)
        cairo_paint(FContext);
    else
        cairo_paint_with_alpha(FContext, opacity);
    cairo_restore(FContext);
}

} // namespace Fw
