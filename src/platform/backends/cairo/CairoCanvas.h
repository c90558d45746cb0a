#pragma once

#include "gfx/Canvas.h"


struct _cairo;

namespace Fw {

// A canvas on a Cairo context, with text shaped by HarfBuzz (TextLayout.h). The context is borrowed, not owned.
class TCairoCanvas : public TCanvas {
public:
    explicit TCairoCanvas(_cairo* context);
    ~TCairoCanvas() override;

    void Save() override;
    void Restore() override;
    void Translate(float dx, float dy) override;
    void IntersectClip(const TRectF& rect) override;
    void FillRect(const TRectF& rect, TAlphaColor color, float radius) override;
    void StrokeRect(const TRectF& rect, TAlphaColor color, float thickness, float radius) override;
    void FillText(const TRectF& rect, std::string_view text, const TFontSpec& font, TAlphaColor color,
                  const TTextLayout& layout) override;
    void DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity,
                    bool highSpeed) override;

private:
    // Composites the bitmap straight onto the target's pixels where drawing is one to one on whole
    // device pixels; false, having drawn nothing, anywhere else.
    bool BlendOneToOne(const TBitmap& bitmap, const TRectF& source, const TRectF& dest);

    _cairo* FContext;
};

} // namespace Fw
