#pragma once

// Text for the GDI canvas, laid out by the framework itself (gfx/TextFlow.h) from GDI's own
// measurements rather than by DrawText, which cannot say where characters stand: the canvas draws
// and the renderer measures (ITextMeasurer) from the same layout. Internal to the renderer.

#include "gfx/Canvas.h"
#include "gfx/TextFlow.h"

#include <string>
#include <string_view>
#include <vector>

struct HDC__;
struct HFONT__;

namespace Fw {

// A text laid out for GDI: its flow, one cluster per character, and the UTF-16 of the characters,
// cluster c being Units[UnitStart[c], UnitStart[c + 1]).
struct TGdiText {
    TTextFlow Flow;
    std::wstring Units;
    std::vector<int> UnitStart;
};

// The system's default UI font (or `font`'s family) in `font`'s weight, `pixels` device pixels to
// the em. Made once for each family, weight and size and kept for the life of the process.
[[nodiscard]] HFONT__* GdiFontFor(const TFontSpec& font, int pixels);

// Lays `text` (UTF-8; an invalid byte counts as U+FFFD) out in `font` at its own size in device-
// independent pixels, measured by GDI on a device context of the screen (the partial extents of
// GetTextExtentExPointW, the font's ascent and descent), breaking lines as FlowText does. The
// layout does not depend on the scale it is drawn at: the canvas draws it at device resolution.
[[nodiscard]] TGdiText LayOutGdiText(std::string_view text, const TFontSpec& font, double wrapWidth);

// Where `flow` stands in `rect` laid out by `layout`: where DrawText put it, so that text in a
// rectangle on whole pixels stands where it stood when DrawText drew it. Offsets are cut to whole
// pixels; a centred single line stands half the room less half its height below the top, each
// half cut down, and centred wrapped text half the room it leaves, cut toward zero.
[[nodiscard]] TTextPlacement PlaceGdiText(const TTextFlow& flow, const TRectF& rect, const TTextLayout& layout);

// Draws `text` on `dc`, which has the font and colour to draw in selected, where `placement` puts
// it, `scale` device pixels to the device-independent pixel, after moving the origin by `origin`
// (device-independent pixels). Left-to-right runs are drawn glyph by glyph where the layout puts
// them (ExtTextOutW with the advances); right-to-left runs and runs of scripts that GDI shapes
// are handed to GDI whole at their place, to be ordered and shaped by it.
void DrawGdiText(HDC__* dc, const TGdiText& text, const TTextPlacement& placement, float scale, TPointF origin);

} // namespace Fw
