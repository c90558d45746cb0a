/*
 * Splits a text into spans of characters and answers which unit lies at, before or after an
 * offset. There are two ways in: At picks from a list of spans, which may leave gaps such as the
 * spaces between words, while Around works on a sorted list of boundaries, whose units meet
 * without gaps. Both clamp the offset first and build their lists afresh on each call from the
 * text and lines given at construction, so no state changes between calls. Utf8Of then turns a
 * span into a string.
 */
#include "backends/atspi/TextUnits.h"

#include "core/Utf8.h"

#include <algorithm>

namespace Fw {

namespace {

bool IsSpace(char32_t c)
{
    // No-break spaces (0xA0, 0x202F) count too, so "10" and "km" joined by one are two words. The
    // first test also takes in tabs, line feeds and other control characters.
    return c <= U' ' || c == 0x85 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
           || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool EndsSentence(char32_t c)
{
    // Beside the ASCII marks these are the ellipsis, the ideographic full stop and the fullwidth
    // exclamation and question marks.
    return c == U'.' || c == U'!' || c == U'?' || c == 0x2026 || c == 0x3002 || c == 0xFF01 || c == 0xFF1F;
}

// Closing quotes and brackets that still belong to the sentence they close.
bool Closes(char32_t c)
{
    return c == U'"' || c == U'\'' || c == U')' || c == U']' || c == 0x2019 || c == 0x201D || c == 0xBB;
}

// The span among `spans` (in order) that holds `offset`, else the last one before it, else an
// empty one at `offset`.
TTextSpan HoldingOrBefore(const std::vector<TTextSpan>& spans, std::int32_t offset)
{
    // With spans [0, 3) and [4, 7), offset 5 finds [4, 7), and offset 3, in the gap, keeps [0, 3).
    // An offset before the first span leaves this empty one.
    TTextSpan found{offset, offset};
    for (const TTextSpan& span : spans) {
        if (span.Start > offset)
            break;
        found = span;
        if (offset < span.End)
            break;
    }
    return found;
}

} // namespace

TTextUnits::TTextUnits(std::u32string text, std::vector<TTextSpan> lines) : FText(std::move(text)), FLines(std::move(lines))
{
    // Keeps FLines from ever being empty, so a text that was not laid out still answers line
    // queries.
    if (FLines.empty())
        FLines.push_back({0, Length()});
}

std::int32_t TTextUnits::Clamp(std::int64_t offset) const
{
    // Length() itself is a possible result, so the value must be checked before it indexes FText.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, Length()));
}

std::vector<TTextSpan> TTextUnits::Words() const
{
    std::vector<TTextSpan> words;
    for (std::int32_t i = 0; i < Length();) {
        if (IsSpace(FText[static_cast<std::size_t>(i)])) {
            ++i;
            continue;
        }
        // Only spaces part words, so punctuation stays with its word: "Hi, you." gives [0, 3) and
        // [4, 8).
        const std::int32_t start = i;
        while (i < Length() && !IsSpace(FText[static_cast<std::size_t>(i)]))
            ++i;
        words.push_back({start, i});
    }
    return words;
}

std::vector<TTextSpan> TTextUnits::Sentences() const
{
    std::vector<TTextSpan> sentences;
    const auto at = [this](std::int32_t i) { return FText[static_cast<std::size_t>(i)]; };
    std::int32_t i = 0;
    while (i < Length()) {
        while (i < Length() && IsSpace(at(i)))
            ++i;
        if (i == Length())
            break;
        const std::int32_t start = i;
        // Stands where neither a line feed nor a closing mark ends the sentence before the text
        // does.
        std::int32_t end = Length();
        for (; i < Length(); ++i) {
            // A line feed ends a sentence even without a mark. `i` stays on it, and the next pass
            // skips it as a space.
            if (at(i) == U'\n') {
                end = i;
                break;
            }
            if (!EndsSentence(at(i)))
                continue;
            // Takes in the whole run of marks and closers, so that ?!" stays with its sentence.
            std::int32_t j = i + 1;
            while (j < Length() && (EndsSentence(at(j)) || Closes(at(j))))
                ++j;
            // A mark counts only before a space or the end of the text. In "3.5 km. Go" the first
            // point is passed over, giving [0, 7) and [8, 10).
            if (j == Length() || IsSpace(at(j))) {
                end = i = j;
                break;
            }
        }
        // A sentence cut short by a line feed ends before the spaces that led up to it.
        while (end > start && IsSpace(at(end - 1)))
            --end;
        sentences.push_back({start, end});
    }
    return sentences;
}

std::vector<TTextSpan> TTextUnits::Paragraphs() const
{
    std::vector<TTextSpan> paragraphs;
    std::int32_t start = 0;
    // Runs one past the last character to close the final paragraph. "a\nb" gives [0, 1) and [2,
    // 3), the line feed belonging to neither, and an empty text gives [0, 0).
    for (std::int32_t i = 0; i <= Length(); ++i)
        if (i == Length() || FText[static_cast<std::size_t>(i)] == U'\n') {
            paragraphs.push_back({start, i});
            start = i + 1;
        }
    return paragraphs;
}

TTextSpan TTextUnits::At(TTextGranularity granularity, std::int64_t offset) const
{
    const std::int32_t o = Clamp(offset);
    switch (granularity) {
    case TTextGranularity::Char:
        return o < Length() ? TTextSpan{o, o + 1} : TTextSpan{o, o};
    case TTextGranularity::Word:
        return HoldingOrBefore(Words(), o);
    case TTextGranularity::Sentence:
        return HoldingOrBefore(Sentences(), o);
    case TTextGranularity::Line:
        return HoldingOrBefore(FLines, o);
    case TTextGranularity::Paragraph:
        return HoldingOrBefore(Paragraphs(), o);
    }
    return {o, o};
}

std::vector<std::int32_t> TTextUnits::Boundaries(TTextBoundary boundary) const
{
    // Both ends of the text are boundaries of each type, so the units cover it even where there
    // are no words or sentences.
    std::vector<std::int32_t> bounds{0, Length()};
    const auto add = [&bounds](const std::vector<TTextSpan>& spans, bool starts) {
        for (const TTextSpan& span : spans)
            bounds.push_back(starts ? span.Start : span.End);
    };
    switch (boundary) {
    case TTextBoundary::Char:
        for (std::int32_t i = 1; i < Length(); ++i)
            bounds.push_back(i);
        break;
    case TTextBoundary::WordStart:
    case TTextBoundary::WordEnd:
        add(Words(), boundary == TTextBoundary::WordStart);
        break;
    case TTextBoundary::SentenceStart:
    case TTextBoundary::SentenceEnd:
        add(Sentences(), boundary == TTextBoundary::SentenceStart);
        break;
    case TTextBoundary::LineStart:
        add(FLines, true);
        break;
    case TTextBoundary::LineEnd:
        // A line ends before the line feed that ends it.
        for (const TTextSpan& line : FLines)
            bounds.push_back(line.End > line.Start && FText[static_cast<std::size_t>(line.End - 1)] == U'\n' ? line.End - 1
                                                                                                        : line.End);
        break;
    }
    // Around searches by bisection, which needs order, and a repeated boundary would make an empty
    // unit.
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    return bounds;
}

TTextSpan TTextUnits::Around(TTextBoundary boundary, std::int64_t offset, int step) const
{
    const std::vector<std::int32_t> bounds = Boundaries(boundary);
    const std::int32_t o = Clamp(offset);
    // The last boundary at or before `o`. It exists because 0 is a boundary and `o` is not
    // negative.
    auto index = static_cast<std::int64_t>(std::upper_bound(bounds.begin(), bounds.end(), o) - bounds.begin()) - 1;
    // At the very end the unit is the last one.
    if (index == static_cast<std::int64_t>(bounds.size()) - 1 && index > 0)
        --index;
    const std::int64_t target = index + step;
    if (target < 0)
        return {0, 0};
    // A unit needs a boundary after it as well. An empty text has the single boundary 0 and so
    // ends up here for step 0.
    if (target + 1 >= static_cast<std::int64_t>(bounds.size()))
        return {Length(), Length()};
    return {bounds[static_cast<std::size_t>(target)], bounds[static_cast<std::size_t>(target) + 1]};
}

std::string Utf8Of(std::u32string_view text, TTextSpan span)
{
    const auto size = static_cast<std::int32_t>(text.size());
    // `start` is settled first because it bounds `end` from below, so a reversed span becomes
    // empty.
    const std::int32_t start = std::clamp(span.Start, 0, size);
    const std::int32_t end = std::clamp(span.End, start, size);
    std::string out;
    // U+0000 is dropped, as callers pass the result on as a C string.
    for (std::int32_t i = start; i < end; ++i)
        if (const char32_t c = text[static_cast<std::size_t>(i)]; c != 0)
            out += EncodeUtf8(c);
    return out;
}

} // namespace Fw
