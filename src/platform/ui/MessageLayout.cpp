#include "ui/MessageLayout.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace Fw {

namespace {

// Far below any screen: the height of a rectangle that text is measured in without a limit.
constexpr float UNBOUNDED = 1e7f;

// The byte at which character `index` of `text` starts; characters are counted as the measurer
// counts them (an invalid byte is one).
std::size_t ByteOfCharacter(std::string_view text, int index)
{
    std::size_t byte = 0;
    for (int i = 0; i < index && byte < text.size(); ++i) {
        const TUtf8Char c = DecodeUtf8(text.substr(byte));
        byte += c.Length > 0 ? c.Length : 1;
    }
    return byte;
}

// The byte at which the character that ends at byte `end` of `text` (valid UTF-8) starts.
std::size_t ByteBefore(std::string_view text, std::size_t end)
{
    do
        --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    return end;
}

} // namespace

std::string DisplayText(std::string_view message)
{
    std::string shown;
    shown.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        const TUtf8Char c = DecodeUtf8(message.substr(i));
        if (c.Length == 0) {
            shown += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (c.Code == '\r') {
            shown += '\n';
            i += message.substr(i, 2) == "\r\n" ? 2 : 1;
            continue;
        }
        if (c.Code < 0x20 && c.Code != '\n' && c.Code != '\t')
            shown += {'\xE2', '\x90', static_cast<char>(0x80 + c.Code)};
        else if (c.Code == 0x7F)
            shown += "\xE2\x90\xA1";
        else
            shown.append(message.substr(i, c.Length));
        i += c.Length;
    }
    return shown;
}

TMessageBoxLayout LayOutMessageBox(std::string_view text, const TFontSpec& font, const TMessageBoxFrame& frame,
                                   TMessageBoxLimit limit, const ITextMeasurer& measurer)
{
    const TTextLayout wrapped{TTextAlign::Leading, TTextAlign::Leading, true};
    const TTextLayout unwrapped{TTextAlign::Leading, TTextAlign::Leading, false};
    const auto measure = [&](std::string_view shown, float width, const TTextLayout& layout) {
        return measurer.MeasureText(shown, font, {frame.Left, frame.Top, frame.Left + width, UNBOUNDED}, layout);
    };
    // As wide as the longest line, within the range, and narrower where the limit leaves less
    // room: the box must fit, but OK must too.
    const float room = std::floor(limit.Width - frame.Left - frame.Right);
    const float widest = std::max(frame.OkWidth, std::min(frame.MaxTextWidth, room));
    const float narrowest = std::min(frame.MinTextWidth, widest);
    const float natural = std::ceil(measure(text, widest, unwrapped).Bounds.Width());
    const float width = std::clamp(natural, narrowest, widest);

    TMessageBoxLayout layout;
    layout.Shown = text;
    TTextMetrics metrics = measure(text, width, wrapped);
    // What the message may take of the box's height.
    const float tall = std::max(0.0f, limit.Height - frame.Top - frame.Gap - frame.OkHeight - frame.Bottom);
    if (metrics.Bounds.Bottom - frame.Top > tall && metrics.Lines.size() > 1) {
        // The last line that ends within the room (the first, if none does), without the line
        // feed or space that ends it; then as many of its characters as leave room for the
        // ellipsis on it.
        std::size_t last = 0;
        while (last + 1 < metrics.Lines.size() && metrics.Lines[last + 1].Bounds.Bottom - frame.Top <= tall)
            ++last;
        const TTextMetrics::TLine& line = metrics.Lines[last];
        const std::size_t first = ByteOfCharacter(text, line.First);
        std::size_t end = ByteOfCharacter(text, line.First + line.Count);
        while (end > first && (text[end - 1] == '\n' || text[end - 1] == ' '))
            --end;
        for (;;) {
            std::string shown(text.substr(0, end));
            shown += ELLIPSIS;
            metrics = measure(shown, width, wrapped);
            if (metrics.Lines.size() <= last + 1 || end <= first) {
                layout.Shown = std::move(shown);
                layout.Cut = text.substr(end);
                break;
            }
            end = ByteBefore(text, end);
        }
    }
    const float height = std::ceil(metrics.Bounds.Bottom - frame.Top);
    layout.ClientWidth = static_cast<int>(std::ceil(frame.Left + width + frame.Right));
    layout.Message = {frame.Left, frame.Top, frame.Left + width, frame.Top + height};
    const float okTop = layout.Message.Bottom + frame.Gap;
    const float okRight = static_cast<float>(layout.ClientWidth) - frame.Right;
    layout.Ok = {okRight - frame.OkWidth, okTop, okRight, okTop + frame.OkHeight};
    layout.ClientHeight = static_cast<int>(std::ceil(layout.Ok.Bottom + frame.Bottom));
    return layout;
}

} // namespace Fw
