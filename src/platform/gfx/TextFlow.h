#pragma once

// The part of text layout that is the same on every renderer. A renderer turns a text into
// clusters, the pieces it shapes or measures as one (a character, a letter with its combining
// marks, a ligature), in logical order; FlowText breaks them into lines and orders each line for
// display; PlaceText puts the lines in a rectangle. The canvas draws from that flow and the
// renderer's ITextMeasurer reports it (MeasureFlow), so the two agree by construction.

#include "gfx/Canvas.h"
#include "gfx/TextMetrics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fw {

enum class TClusterKind : std::uint8_t {
    Glyphs,   // drawn
    Space,    // a space: a line may break after it, and at a line's end it takes no room
    LineFeed  // ends its paragraph: one character, no advance, never drawn
};

// One cluster of a text, in logical order.
struct TTextCluster {
    int First = 0;           // its first character, counted from the start of the text
    int Count = 0;           // its characters
    double Advance = 0;      // how far it moves the pen, device-independent pixels
    float Ascent = 0;        // of the font that draws it: baseline to the top of a line in it
    float Descent = 0;       // baseline to the bottom of a line in it
    std::uint8_t Level = 0;  // bidirectional level (Bidi.h): odd reads right to left
    TClusterKind Kind = TClusterKind::Glyphs;
};

// One line of a flow: the clusters [First, End), of which [First, Drawn) are drawn and
// [Drawn, End) are the spaces and the line feed that end it.
struct TFlowLine {
    std::size_t First = 0;
    std::size_t Drawn = 0;
    std::size_t End = 0;
    int FirstChar = 0;   // its first character
    int CharCount = 0;   // its characters, those that end it included
    double Width = 0;    // the drawn clusters' advances
    double Ascent = 0;   // from the top of the line to its baseline: the largest of its fonts'
    double Height = 0;   // ascent and descent: lines follow one another with no gap between
};

// A text broken into lines.
struct TTextFlow {
    std::vector<TTextCluster> Clusters;
    // Each cluster's left edge from the start of its line, in display order: right-to-left
    // clusters stand from right to left. A cluster that ends a line stands at the line's end.
    std::vector<double> X;
    std::vector<TFlowLine> Lines;  // at least one
    int Characters = 0;

    [[nodiscard]] double Width() const;   // the widest line
    [[nodiscard]] double Height() const;  // all lines
};

// Breaks `clusters`, which cover the characters of a text one after another, into lines: at each
// line feed, and where `wrapWidth` is above zero, greedily after the last space that keeps a line
// within that width, or, for a word wider than the whole width, between two of its clusters (a
// cluster wider than the width stands alone). Spaces where a line breaks stay at the end of the
// line before. Each line is then ordered for display by its clusters' levels (UAX #9 L1, L2). A
// line with no clusters to take its height from is `blankAscent` + `blankDescent` high.
[[nodiscard]] TTextFlow FlowText(std::vector<TTextCluster> clusters, double wrapWidth, float blankAscent,
                                 float blankDescent);

// Where the lines of a flow stand in a rectangle laid out by a TTextLayout: wrapped lines are
// aligned within the rectangle's width each; a text that does not wrap is aligned as a whole, its
// lines within its own width. Vertically the lines are aligned as a block. With WholeOffsets the
// room left before a line or the block is cut down to a whole pixel, as GDI's DrawText cuts it, so
// that text in a rectangle on whole pixels stands on whole pixels.
struct TTextPlacement {
    double Left = 0;
    double Top = 0;    // the first line's top
    double Width = 0;  // the width the lines are aligned in
    TTextAlign Align = TTextAlign::Leading;
    bool WholeOffsets = false;

    // The left edge of `line`.
    [[nodiscard]] double LineLeft(const TFlowLine& line) const;
};
[[nodiscard]] TTextPlacement PlaceText(const TTextFlow& flow, const TRectF& rect, const TTextLayout& layout,
                                       bool wholeOffsets = false);

// The metrics of `flow` where `placement` puts it (ITextMeasurer).
[[nodiscard]] TTextMetrics MeasureFlow(const TTextFlow& flow, const TTextPlacement& placement);

} // namespace Fw
