#pragma once

// Text for the Cairo canvas: fonts found by fontconfig (with a fallback font for every character
// the first one lacks), shaped by HarfBuzz in runs of one font and one direction, broken into lines
// and placed by gfx/TextFlow.h from HarfBuzz's clusters, drawn by Cairo through FreeType. The
// canvas draws and the renderer measures (ITextMeasurer) from the same layout. Internal to the
// renderer.

#include "gfx/Canvas.h"
#include "gfx/TextFlow.h"

#include <string_view>
#include <vector>

struct _cairo;
struct _cairo_font_face;

namespace Fw {

// One glyph of a laid-out text, placed relative to the start of its line's baseline (Y down).
struct TPlacedGlyph {
    unsigned long Index = 0;
    double X = 0;
    double Y = 0;
};

// Glyphs of one font in a line, in logical order.
struct TGlyphRun {
    _cairo_font_face* Face = nullptr;  // owned by the font cache, which lives as long as the process
    std::vector<TPlacedGlyph> Glyphs;
};

// One line, its height and baseline taken from the fonts that draw it: the largest ascent and
// the largest descent among them, so that the same glyphs stand in the same place whichever
// fonts come before theirs in the font set. A line with no glyphs has the metrics of the font
// that draws a space.
struct TTextLine {
    std::vector<TGlyphRun> Runs;  // the spaces that end the line included, placed at its end
    double Width = 0;   // advance width, trailing spaces left out
    double Ascent = 0;  // from the top of the line to its baseline
    double Height = 0;  // ascent and descent: lines follow one another with no gap between
};

// A text laid out in lines, `Size` pixels high: the glyphs of each line to draw, and the flow of
// clusters that placed them (one TTextLine for each of its lines).
struct TTextBlock {
    std::vector<TTextLine> Lines;
    TTextFlow Flow;
    double Size = 0;
    [[nodiscard]] double Width() const;
    [[nodiscard]] double Height() const;
};

// Lays `text` (UTF-8; an invalid byte counts as U+FFFD) out in `font`, breaking lines at "\n" and,
// where `wrapWidth` is above zero, at spaces so that each line fits that width, and inside a word
// that is wider than the width on its own (FlowText). A text with no font at all to draw it in is
// laid out with no glyphs and no advances.
[[nodiscard]] TTextBlock LayOutText(std::string_view text, const TFontSpec& font, double wrapWidth);

// True if some font can be opened for `font`: the font set is looked up and the font that draws a
// space opened now, as the first text drawn in it would do.
[[nodiscard]] bool CanDrawText(const TFontSpec& font);

// Draws `block` where `placement` puts it (PlaceText), in the context's current source.
void DrawTextBlock(_cairo* context, const TTextBlock& block, const TTextPlacement& placement);

} // namespace Fw
