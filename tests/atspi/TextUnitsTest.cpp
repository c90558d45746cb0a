// A text read by character, word, sentence, line and paragraph, as AT-SPI's Text interface asks
// for it: the units at an offset by granularity, and the spans between boundaries, with offsets
// far outside the text answered at its ends.

#include "backends/atspi/TextUnits.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Fw::TTextBoundary;
using Fw::TTextGranularity;
using Fw::TTextSpan;

// The largest 32-bit offset, so that -FAR - 1 is exactly the smallest one. The cases use both to
// ask far beyond either end of a short text.
constexpr std::int64_t FAR = std::numeric_limits<std::int32_t>::max();

// Decodes the UTF-8 first, so offsets and spans count characters and not bytes. Without lines the
// whole text is taken as one line: "ab cd" at 4 gives {0, 5}.
Fw::TTextUnits Units(const char* text, std::vector<TTextSpan> lines = {})
{
    return Fw::TTextUnits(Fw::Utf8Characters(text), std::move(lines));
}

// Spans are half-open and leave out the spaces around a unit: in "ab  cd" the word at 4 is {4, 6}.
// An offset in a gap takes the unit before it, so 3 gives {0, 2}. With no unit before it the
// answer is empty at the offset itself, as {1, 1} in "  ab".
TEST(TextUnits, AtAnOffsetByGranularity)
{
    struct Case {
        const char* Name;
        const char* Text;
        // Laid-out lines join without gaps, so an offset where one ends belongs to the next. Only
        // the end of the text, 8 in "ab cd ef", still belongs to the last line.
        std::vector<TTextSpan> Lines;
        TTextGranularity Granularity;
        std::int64_t Offset;
        TTextSpan Expected;
    };
    const Case cases[] = {
        {"a character", "ab  cd", {}, TTextGranularity::Char, 1, {1, 2}},
        {"no character past the end", "ab  cd", {}, TTextGranularity::Char, 6, {6, 6}},
        {"far past the end", "ab  cd", {}, TTextGranularity::Char, FAR, {6, 6}},
        {"far before the start", "ab  cd", {}, TTextGranularity::Char, -FAR - 1, {0, 1}},
        {"the word the offset is in", "ab  cd", {}, TTextGranularity::Word, 4, {4, 6}},
        {"between words, the word before", "ab  cd", {}, TTextGranularity::Word, 3, {0, 2}},
        {"at the end, the last word", "ab  cd", {}, TTextGranularity::Word, 6, {4, 6}},
        {"before the first word, none", "  ab", {}, TTextGranularity::Word, 1, {1, 1}},
        {"a result line's words", "20:44:05 250  20:44:05 271", {}, TTextGranularity::Word, 10, {9, 12}},
        {"the sentence the offset is in", "One. Two!  Three", {}, TTextGranularity::Sentence, 6, {5, 9}},
        {"between sentences, the one before", "One. Two!  Three", {}, TTextGranularity::Sentence, 10, {5, 9}},
        {"a closing quote ends with its sentence", "He said \"no.\" Then", {}, TTextGranularity::Sentence, 2, {0, 13}},
        {"a decimal point ends nothing", "Pi is 3.14 here", {}, TTextGranularity::Sentence, 12, {0, 15}},
        {"one line where there is no layout", "ab cd", {}, TTextGranularity::Line, 4, {0, 5}},
        {"the laid-out line of the offset", "ab cd ef", {{0, 3}, {3, 6}, {6, 8}}, TTextGranularity::Line, 4, {3, 6}},
        {"the last line at the end", "ab cd ef", {{0, 3}, {3, 6}, {6, 8}}, TTextGranularity::Line, 8, {6, 8}},
        {"the paragraph of the offset", "ab\ncd", {}, TTextGranularity::Paragraph, 4, {3, 5}},
        {"an empty text", "", {}, TTextGranularity::Word, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Units(c.Text, c.Lines).At(c.Granularity, c.Offset), c.Expected);
    }
}

// Here units run from one boundary to the next, so the spaces go to a neighbour. In "ab  cd"
// WordStart puts them after the word, giving {0, 4} at offset 1, and WordEnd puts them before it,
// giving {2, 6} at offset 4.
TEST(TextUnits, AroundAnOffsetByBoundary)
{
    struct Case {
        const char* Name;
        const char* Text;
        // These lines include their line feed, as {0, 3} does in "ab\ncd". LineStart returns them
        // as they are, but LineEnd puts the boundary before the feed, at 2, so offset 4 gives {2,
        // 5}.
        std::vector<TTextSpan> Lines;
        TTextBoundary Boundary;
        std::int64_t Offset;
        // 0 asks for the unit at the offset, -1 for the one before and 1 for the one after. Where
        // there is none, the answer is an empty span at that end of the text: {0, 0} or {6, 6}.
        int Step;
        TTextSpan Expected;
    };
    const Case cases[] = {
        {"a character", "ab  cd", {}, TTextBoundary::Char, 2, 0, {2, 3}},
        {"the character before", "ab  cd", {}, TTextBoundary::Char, 2, -1, {1, 2}},
        {"a word and the spaces after it", "ab  cd", {}, TTextBoundary::WordStart, 1, 0, {0, 4}},
        {"the next word", "ab  cd", {}, TTextBoundary::WordStart, 1, 1, {4, 6}},
        {"no word before the first", "ab  cd", {}, TTextBoundary::WordStart, 1, -1, {0, 0}},
        {"a word and the spaces before it", "ab  cd", {}, TTextBoundary::WordEnd, 4, 0, {2, 6}},
        {"no word after the last", "ab  cd", {}, TTextBoundary::WordEnd, 5, 1, {6, 6}},
        {"far past the end, the last unit", "ab  cd", {}, TTextBoundary::WordStart, FAR, 0, {4, 6}},
        {"a sentence and the space after it", "One. Two.", {}, TTextBoundary::SentenceStart, 2, 0, {0, 5}},
        {"a line with its line feed", "ab\ncd", {{0, 3}, {3, 5}}, TTextBoundary::LineStart, 1, 0, {0, 3}},
        {"the next line", "ab\ncd", {{0, 3}, {3, 5}}, TTextBoundary::LineStart, 1, 1, {3, 5}},
        {"a line ending before its line feed", "ab\ncd", {{0, 3}, {3, 5}}, TTextBoundary::LineEnd, 4, 0, {2, 5}},
        {"an empty text", "", {}, TTextBoundary::WordStart, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Units(c.Text, c.Lines).Around(c.Boundary, c.Offset, c.Step), c.Expected);
    }
}

TEST(TextUnits, CharactersOfTextThatIsNotAllValid)
{
    // The invalid byte 0xFF becomes one U+FFFD and the two bytes after it one character, so four
    // bytes count as three offsets.
    EXPECT_EQ(Fw::Utf8Characters("a\xff\xc3\xa9"), U"a\uFFFD\u00E9");
    // A NUL counts as a character but is never sent.
    EXPECT_EQ(Fw::Utf8Of(std::u32string(U"a\0\u00E9z", 4), {0, 3}), "a\xc3\xa9");
    // A span reaching outside the text is cut to it, here to {0, 3}.
    EXPECT_EQ(Fw::Utf8Of(U"abc", {-5, 99}), "abc");
    // A span whose end lies before its start gives no text.
    EXPECT_EQ(Fw::Utf8Of(U"abc", {2, 1}), "");
}

} // namespace
