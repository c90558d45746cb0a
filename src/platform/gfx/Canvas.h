#pragma once

#include "gfx/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Fw {

class TBitmap;

enum class TTextAlign : std::uint8_t { Leading, Center, Trailing };

enum class TFontStyle : std::uint8_t { Regular, Bold };

// A font as the canvas understands it; an empty family is the system's default UI family.
struct TFontSpec {
    std::string Family;
    float Size = 12;  // device-independent pixels (1/96 inch)
    TFontStyle Style = TFontStyle::Regular;
};

// How text is laid out in its rectangle.
struct TTextLayout {
    TTextAlign HorzAlign = TTextAlign::Leading;
    TTextAlign VertAlign = TTextAlign::Center;
    bool WordWrap = false;
};

// Something to draw on. Coordinates are device-independent pixels relative to the current
// origin; the backend of the running system implements it (Cairo, or GDI).
class TCanvas {
public:
    virtual ~TCanvas() = default;

    // Pushes a copy of the origin and clip; Restore pops it. Prefer TCanvasSaveState.
    virtual void Save() = 0;
    virtual void Restore() = 0;
    // Moves the origin by (dx, dy).
    virtual void Translate(float dx, float dy) = 0;
    // Narrows drawing to `rect` until the matching Restore.
    virtual void IntersectClip(const TRectF& rect) = 0;

    // Fills `rect` with `color` (straight, not premultiplied), blending by its alpha.
    virtual void FillRect(const TRectF& rect, TAlphaColor color, float radius = 0) = 0;
    // Draws the outline of `rect`, `thickness` wide, inside its edges.
    virtual void StrokeRect(const TRectF& rect, TAlphaColor color, float thickness, float radius = 0) = 0;
    // Draws `text` (UTF-8) in `rect` by `layout`.
    virtual void FillText(const TRectF& rect, std::string_view text, const TFontSpec& font,
                          TAlphaColor color, const TTextLayout& layout) = 0;

    // Draws the `source` rectangle of `bitmap` (bitmap pixels) into `dest` (canvas coordinates),
    // reading its words as premultiplied colour (a channel above the alpha counts as equal to
    // it) and compositing them over what is painted, scaled by `opacity` (0 to 1). `highSpeed`
    // picks nearest-pixel sampling; otherwise sampling is filtered. The bitmap is not changed.
    virtual void DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest,
                            float opacity, bool highSpeed) = 0;
};

// Saves the canvas state for a scope and restores it on every way out.
class TCanvasSaveState {
public:
    explicit TCanvasSaveState(TCanvas& canvas) : FCanvas(canvas) { FCanvas.Save(); }
    ~TCanvasSaveState() { FCanvas.Restore(); }
    TCanvasSaveState(const TCanvasSaveState&) = delete;
    TCanvasSaveState& operator=(const TCanvasSaveState&) = delete;

private:
    TCanvas& FCanvas;
};

} // namespace Fw
