#pragma once

// How the framework's message box sets out its text: what it shows of a message, and where the
// message and OK stand, from the renderer's real text metrics.

#include "gfx/Canvas.h"
#include "gfx/TextMetrics.h"

#include <string>
#include <string_view>

namespace Fw {

// The text a box shows for `message`, one character for each of the message's (but "\r\n", one
// line break): line breaks as "\n" (also "\r\n" and a lone "\r"), a control character as its
// picture (U+2400 to U+241F, U+2421 for DEL: a NUL byte as "␀"), and a byte that is no part of
// valid UTF-8 as U+FFFD, so that no character stops, hides or garbles the rest. Tabs stay.
[[nodiscard]] std::string DisplayText(std::string_view message);

// The box's fixed measures, in device-independent pixels: the margins around the message and OK,
// the gap between them, OK's size, and the range of the message's width.
struct TMessageBoxFrame {
    float Left = 16;
    float Top = 16;
    float Right = 16;
    float Bottom = 16;
    float Gap = 16;
    float OkWidth = 80;
    float OkHeight = 30;
    float MinTextWidth = 240;
    float MaxTextWidth = 440;
};

// Where a box's parts stand, in its client coordinates (device-independent pixels).
struct TMessageBoxLayout {
    int ClientWidth = 0;
    int ClientHeight = 0;
    TRectF Message{};  // the message's text, wrapped at this width
    TRectF Ok{};       // OK, below the message, at the right
    // The text shown: the message, or where it is too tall for the box, its start cut at the end
    // of a line, followed by an ellipsis ("…"). Shown without the ellipsis, followed by Cut, is the
    // message.
    std::string Shown;
    std::string Cut;  // empty where the whole message is shown
};

// The ellipsis that ends a message the box cuts.
inline constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

// The largest client area a box may have, in device-independent pixels.
struct TMessageBoxLimit {
    float Width = 0;
    float Height = 0;
};

// Lays a box out for `text` (as DisplayText gives it) in `font`, measured by `measurer`: the
// message as wide as its longest line within the frame's range of widths, wrapped at that width
// (a word wider than that breaks between characters), OK below it at the right; the box as tall
// as that needs. The box is never wider than `limit` (the message is narrowed below the frame's
// range for it, to no less than OK's width) nor taller (beyond that the message is cut at the end
// of its last line that fits, where the ellipsis goes; at least one line is shown), so that OK
// stays within it.
[[nodiscard]] TMessageBoxLayout LayOutMessageBox(std::string_view text, const TFontSpec& font,
                                                 const TMessageBoxFrame& frame, TMessageBoxLimit limit,
                                                 const ITextMeasurer& measurer);

} // namespace Fw
