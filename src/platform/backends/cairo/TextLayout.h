#pragma once

// Text for the Cairo canvas: fonts found by fontconfig (with a fallback font for every character
// the first one lacks), shaped by HarfBuzz, broken into lines at spaces, drawn by Cairo through
// FreeType. Internal to the canvas.

#include "gfx/Canvas.h"

#include <string_view>
#include <vector>

struct _cairo;
struct _cairo_font_face;

namespace Fw {

// One glyph of a laid-out text, placed relative to the start of its line's baseline.
struct TPlacedGlyph {
    unsigned long Index = 0;
    double X = 0;
};

// Glyphs of one font in a line.
struct TGlyphRun {
    _cairo_font_face* Face = nullptr;  // owned by the font cache, which lives as long as the process
    std::vector<TPlacedGlyph> Glyphs;
};

// One line, its height and baseline taken from the fonts that draw it: the largest ascent and
// the largest descent among them, so that the same glyphs stand in the same place whichever
// fonts come before theirs in the font set. A line with no glyphs has the metrics of the font
// that draws a space.
struct TTextLine {
    std::vector<TGlyphRun> Runs;
    double Width = 0;   // advance width, trailing spaces left out
    double Ascent = 0;  // from the top of the line to its baseline
    double Height = 0;  // ascent and descent: lines follow one another with no gap between
};

// A text laid out in lines, `Size` pixels high.
struct TTextBlock {
    std::vector<TTextLine> Lines;
    double Size = 0;
    [[nodiscard]] double Width() const;
    [[nodiscard]] double Height() const;
};

// Lays `text` (UTF-8; an invalid byte counts as U+FFFD) out in `font`, breaking lines at "\n" and,
// where `wrapWidth` is above zero, at spaces so that each line fits that width where its words do.
// A text with no font at all to draw it in gives no lines.
[[nodiscard]] TTextBlock LayOutText(std::string_view text, const TFontSpec& font, double wrapWidth);

// True if some font can be opened for `font`: the font set is looked up and the font that draws a
// space opened now, as the first text drawn in it would do.
[[nodiscard]] bool CanDrawText(const TFontSpec& font);

// Draws `block` with its top-left corner at (`left`, `top`), each line placed within `width` by
// `align`, in the context's current source.
void DrawTextBlock(_cairo* context, const TTextBlock& block, double left, double top, double width,
                   TTextAlign align);

} // namespace Fw
