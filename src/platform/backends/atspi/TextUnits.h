#pragma once

// A text split into the units a screen reader reads it by (characters, words, sentences, lines,
// paragraphs), in character offsets, as AT-SPI's Text interface asks for them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Fw {

// Characters [Start, End).
struct TTextSpan {
    std::int32_t Start = 0;
    std::int32_t End = 0;
    friend bool operator==(const TTextSpan&, const TTextSpan&) = default;
};

// GetStringAtOffset's granularities, by AT-SPI's numbers.
enum class TTextGranularity : std::uint32_t { Char, Word, Sentence, Line, Paragraph };
// GetTextAt/Before/AfterOffset's boundary types, by AT-SPI's numbers: a unit runs from one
// boundary of the type to the next.
enum class TTextBoundary : std::uint32_t { Char, WordStart, WordEnd, SentenceStart, SentenceEnd, LineStart, LineEnd };

class TTextUnits {
public:
    // `text` in characters (code points), and the lines it is laid out in: their spans in order,
    // covering the text; none means one line.
    TTextUnits(std::u32string text, std::vector<TTextSpan> lines);

    [[nodiscard]] std::int32_t Length() const { return static_cast<std::int32_t>(FText.size()); }

    // The unit at `offset`: for words and sentences the one `offset` is in, else the one before it
    // (empty at `offset` where there is none); for characters, lines and paragraphs the one at it.
    [[nodiscard]] TTextSpan At(TTextGranularity granularity, std::int64_t offset) const;
    // The span from the boundary at or before `offset` to the next one (`step` 0), or the span
    // before (-1) or after (+1) it; empty at the text's start or end where there is none.
    [[nodiscard]] TTextSpan Around(TTextBoundary boundary, std::int64_t offset, int step) const;

private:
    [[nodiscard]] std::vector<std::int32_t> Boundaries(TTextBoundary boundary) const;
    [[nodiscard]] std::vector<TTextSpan> Words() const;
    [[nodiscard]] std::vector<TTextSpan> Sentences() const;
    [[nodiscard]] std::vector<TTextSpan> Paragraphs() const;
    [[nodiscard]] std::int32_t Clamp(std::int64_t offset) const;

    std::u32string FText;
    std::vector<TTextSpan> FLines;
};

// UTF-8 of characters [span.Start, span.End) of `text`.
[[nodiscard]] std::string Utf8Of(std::u32string_view text, TTextSpan span);

} // namespace Fw
