#pragma once

#include "gfx/Canvas.h"
#include "gfx/Types.h"

#include <string_view>
#include <vector>

namespace Fw {

// Where the characters of a text stand once it is laid out as TCanvas::FillText draws it.
struct TTextMetrics {
    struct TLine {
        int First = 0;    // index of the line's first character
        int Count = 0;    // its characters, the space or line feed that ends it included
        TRectF Bounds{};  // the line's box: its drawn characters, top to bottom of the line
    };
    // One box per character of the text (a Unicode code point; an invalid UTF-8 byte counts as one
    // character, as core/Utf8.h's decoding does; a NUL byte is a character too), in the same
    // coordinates as the rectangle passed in (device-independent pixels). A character that is not
    // drawn (a line feed, a space where a line breaks) has a zero-width box at its place.
    // Characters that the renderer draws as one cluster (a letter and its combining marks, a
    // ligature) share the cluster's box in equal parts, in the cluster's reading direction.
    std::vector<TRectF> Characters;
    // Top to bottom. A text always has at least one line: an empty text has one empty line,
    // placed where the first line of a text would stand, zero wide and one line of the font high.
    std::vector<TLine> Lines;
    TRectF Bounds{};  // all lines
};

// Text measured by the renderer that draws it.
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // `text` (UTF-8) laid out in `rect` in `font` by `layout` exactly as TCanvas::FillText would
    // draw it there. The layout is the same at every scale of a render target: the canvas draws
    // it at device resolution, so one measurement holds for windows on any screen.
    [[nodiscard]] virtual TTextMetrics MeasureText(std::string_view text, const TFontSpec& font,
                                                   const TRectF& rect, const TTextLayout& layout) const = 0;
};

} // namespace Fw
