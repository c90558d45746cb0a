// The Cairo canvas's text layout: fallback fonts for characters the first font lacks, paragraphs,
// invalid UTF-8, trailing spaces, wrapping, line metrics taken from the fonts that draw a line,
// and HarfBuzz's clusters carried through to the characters they draw. Needs the fonts scripts/setup installs: DejaVu Sans and the CJK font Droid Sans Fallback.

#include "backends/cairo/TextLayout.h"
#include "gfx/Bidi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fw::LayOutText;
using Fw::TFontSpec;
using Fw::TTextBlock;
using Fw::TTextLine;

constexpr float SIZE = 14;
const TFontSpec SANS{"", SIZE};

// The glyph indices of a line, run after run.
std::vector<unsigned long> Glyphs(const TTextLine& line)
{
    std::vector<unsigned long> glyphs;
    for (const auto& run : line.Runs)
        for (const auto& glyph : run.Glyphs)
            glyphs.push_back(glyph.Index);
    return glyphs;
}

// The glyph positions of a line, run after run.
std::vector<double> Positions(const TTextLine& line)
{
    std::vector<double> positions;
    for (const auto& run : line.Runs)
        for (const auto& glyph : run.Glyphs)
            positions.push_back(glyph.X);
    return positions;
}

double WidthOf(std::string_view text)
{
    return LayOutText(text, SANS, 0).Width();
}

TEST(TextLayout, ACharacterTheFirstFontLacksGetsARunOfAFallbackFont)
{
    // DejaVu Sans, first for "Sans", has no kanji.
    const TTextBlock block = LayOutText("A\u6642B", SANS, 0);
    ASSERT_EQ(block.Lines.size(), 1U);
    const auto& runs = block.Lines[0].Runs;
    ASSERT_EQ(runs.size(), 3U) << "Latin, the kanji in a font that has it, Latin again";
    EXPECT_EQ(runs[0].Face, runs[2].Face);
    EXPECT_NE(runs[0].Face, runs[1].Face);
    EXPECT_EQ(runs[0].Face, LayOutText("A", SANS, 0).Lines[0].Runs[0].Face);
    for (const auto glyph : Glyphs(block.Lines[0]))
        EXPECT_NE(glyph, 0U) << "no character is drawn as the missing-glyph box";
    // The fallback's glyph advances the pen like any other: B stands after the kanji.
    EXPECT_GT(runs[2].Glyphs[0].X, runs[1].Glyphs[0].X + SIZE / 2);
}

TEST(TextLayout, LineMetricsComeFromTheFontsThatDrawTheLine)
{
    // "Droid Sans Fallback" first has no digits or colon: the whole line comes from the Latin font
    // after it, and must stand exactly as it does where that font is first.
    const TTextBlock cjkFirst = LayOutText("08:20:55 000", TFontSpec{"Droid Sans Fallback", SIZE}, 0);
    const TTextBlock latinFirst = LayOutText("08:20:55 000", TFontSpec{"DejaVu Sans", SIZE}, 0);
    ASSERT_EQ(cjkFirst.Lines.size(), 1U);
    ASSERT_EQ(cjkFirst.Lines[0].Runs.size(), 1U);
    ASSERT_EQ(Glyphs(cjkFirst.Lines[0]), Glyphs(latinFirst.Lines[0])) << "the same font draws both";
    EXPECT_EQ(Positions(cjkFirst.Lines[0]), Positions(latinFirst.Lines[0]));
    EXPECT_EQ(cjkFirst.Lines[0].Ascent, latinFirst.Lines[0].Ascent);
    EXPECT_EQ(cjkFirst.Lines[0].Height, latinFirst.Lines[0].Height);
    EXPECT_EQ(cjkFirst.Height(), latinFirst.Height());

    // A line drawn by both fonts reaches as far as the larger of them; the CJK font reaches
    // further up than the Latin one at this size, or the case above would show nothing.
    const TTextBlock kanji = LayOutText("\u6642", TFontSpec{"Droid Sans Fallback", SIZE}, 0);
    ASSERT_GT(kanji.Lines[0].Ascent, latinFirst.Lines[0].Ascent);
    const TTextBlock mixed = LayOutText("08\u6642\n08", SANS, 0);
    ASSERT_EQ(mixed.Lines.size(), 2U);
    EXPECT_EQ(mixed.Lines[0].Ascent, kanji.Lines[0].Ascent);
    EXPECT_GE(mixed.Lines[0].Height, latinFirst.Lines[0].Height);
    EXPECT_EQ(mixed.Lines[1].Ascent, latinFirst.Lines[0].Ascent) << "the next line is the Latin font's alone";
    EXPECT_EQ(mixed.Height(), mixed.Lines[0].Height + mixed.Lines[1].Height);
}

TEST(TextLayout, NewlinesStartParagraphs)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::size_t> glyphsPerLine;
    };
    const Case cases[] = {
        {"two paragraphs", "ab\ncd", {2, 2}},
        {"an empty paragraph between", "ab\n\ncd", {2, 0, 2}},
        {"a newline at the end starts an empty line", "ab\n", {2, 0}},
        {"newlines only", "\n\n", {0, 0, 0}},
        {"no text: one empty line", "", {0}},
    };
    const double lineHeight = LayOutText("ab", SANS, 0).Lines[0].Height;
    ASSERT_GT(lineHeight, SIZE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextBlock block = LayOutText(c.text, SANS, 0);
        ASSERT_EQ(block.Lines.size(), c.glyphsPerLine.size());
        for (std::size_t i = 0; i < block.Lines.size(); ++i) {
            EXPECT_EQ(Glyphs(block.Lines[i]).size(), c.glyphsPerLine[i]) << "line " << i;
            // Every line, empty or not, is one line of the text's font high, and starts at 0.
            EXPECT_EQ(block.Lines[i].Height, lineHeight) << "line " << i;
            if (!block.Lines[i].Runs.empty()) {
                EXPECT_EQ(block.Lines[i].Runs[0].Glyphs[0].X, 0) << "line " << i;
            }
        }
        EXPECT_EQ(block.Height(), lineHeight * static_cast<double>(c.glyphsPerLine.size()));
    }
    EXPECT_EQ(Glyphs(LayOutText("ab\ncd", SANS, 0).Lines[1]), Glyphs(LayOutText("cd", SANS, 0).Lines[0]));
}

TEST(TextLayout, InvalidUtf8IsDrawnAsReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string text;
        std::string valid;  // what it is laid out as
    };
    const Case cases[] = {
        {"a byte that starts nothing", "a\xFF" "b", "a\uFFFD" "b"},
        {"a stray continuation byte", "a\x80" "b", "a\uFFFD" "b"},
        {"a sequence cut short: one per byte", "a\xE6\x99", "a\uFFFD\uFFFD"},
        {"an overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextBlock block = LayOutText(c.text, SANS, 0);
        const TTextBlock expected = LayOutText(c.valid, SANS, 0);
        ASSERT_EQ(block.Lines.size(), 1U);
        EXPECT_EQ(Glyphs(block.Lines[0]), Glyphs(expected.Lines[0]));
        EXPECT_EQ(Positions(block.Lines[0]), Positions(expected.Lines[0]));
        for (const auto glyph : Glyphs(block.Lines[0]))
            EXPECT_NE(glyph, 0U);
    }
}

TEST(TextLayout, TrailingSpacesTakeNoWidthLeadingOnesDo)
{
    const double word = WidthOf("ab");
    ASSERT_GT(word, 0);
    EXPECT_EQ(WidthOf("ab   "), word);
    EXPECT_GT(WidthOf(" ab"), word + 1);
    EXPECT_GT(WidthOf("a b"), word + 1);
    EXPECT_EQ(WidthOf("   "), 0);
    // The spaces are still laid out: they are glyphs of the line, only not counted in its width.
    EXPECT_EQ(Glyphs(LayOutText("ab   ", SANS, 0).Lines[0]).size(), 5U);
}

TEST(TextLayout, WrappingBreaksAtSpacesWithinTheWidth)
{
    const double two = WidthOf("aaa aaa");
    struct Case {
        const char* name;
        const char* text;
        double wrapWidth;
        std::vector<std::string> lines;  // each line's text as laid out alone, trailing spaces left out
    };
    const Case cases[] = {
        {"no wrap width: one line", "aaa bbb ccc", 0, {"aaa bbb ccc"}},
        {"two words fit exactly", "aaa aaa aaa", two, {"aaa aaa", "aaa"}},
        {"a hair narrower: one word a line", "aaa aaa aaa", two - 0.5, {"aaa", "aaa", "aaa"}},
        {"a word wider than the width breaks between characters", "aaaaaaaaaa b", WidthOf("aaaa") + 0.5,
         {"aaaa", "aaaa", "aa b"}},
        {"a word goes to the next line before it is broken", "b aaaaaa", WidthOf("aaaa") + 0.5, {"b", "aaaa", "aa"}},
        {"a character wider than the width stands alone", "aaa", 5, {"a", "a", "a"}},
        {"paragraphs wrap each on its own", "aaa aaa aaa\nbb", two, {"aaa aaa", "aaa", "bb"}},
        {"spaces at the break go with the line before", "aaa    bbb", WidthOf("bbb") + 0.5, {"aaa", "bbb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextBlock block = LayOutText(c.text, SANS, c.wrapWidth);
        ASSERT_EQ(block.Lines.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(c.lines[i]);
            const TTextLine alone = LayOutText(c.lines[i], SANS, 0).Lines[0];
            EXPECT_EQ(block.Lines[i].Width, alone.Width);
            // The line begins at its own left edge with the glyphs of its words.
            const auto glyphs = Glyphs(block.Lines[i]);
            const auto expected = Glyphs(alone);
            ASSERT_GE(glyphs.size(), expected.size());
            EXPECT_EQ(std::vector<unsigned long>(glyphs.begin(), glyphs.begin() + static_cast<long>(expected.size())),
                      expected);
            EXPECT_EQ(block.Lines[i].Runs[0].Glyphs[0].X, alone.Runs[0].Glyphs[0].X);
        }
    }
}

TEST(TextLayout, CharactersFollowHarfBuzzsClusters)
{
    // Characters that HarfBuzz shapes into one cluster share its advance in equal parts, in its
    // reading direction: a ligature, a letter with a combining mark, Arabic's lam-alef.
    struct Case {
        const char* name;
        const char* text;
        std::vector<int> clusters;  // characters in each cluster, in reading order
        bool rightToLeft;
    };
    const Case cases[] = {
        {"the ligature ffi", "office", {1, 3, 1, 1}, false},
        {"e and a combining acute", "e\u0301x", {2, 1}, false},
        {"Hebrew letters", "\u05D0\u05D1\u05D2", {1, 1, 1}, true},
        {"lam-alef", "\u0644\u0627", {2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextBlock block = LayOutText(c.text, SANS, 0);
        const Fw::TTextFlow& flow = block.Flow;
        ASSERT_EQ(flow.Clusters.size(), c.clusters.size());
        const Fw::TTextMetrics metrics =
            Fw::MeasureFlow(flow, Fw::PlaceText(flow, {0, 0, 200, 40}, {Fw::TTextAlign::Leading, Fw::TTextAlign::Leading, false}));
        for (std::size_t i = 0; i < c.clusters.size(); ++i) {
            const Fw::TTextCluster& cluster = flow.Clusters[i];
            EXPECT_EQ(cluster.Count, c.clusters[i]) << "cluster " << i;
            EXPECT_GT(cluster.Advance, 0);
            EXPECT_EQ(Fw::IsRightToLeft(cluster.Level), c.rightToLeft);
            // Each character of the cluster has its share of the cluster's box.
            const double share = cluster.Advance / cluster.Count;
            for (int k = 0; k < cluster.Count; ++k) {
                const Fw::TRectF& box = metrics.Characters[static_cast<std::size_t>(cluster.First + k)];
                const int place = c.rightToLeft ? cluster.Count - 1 - k : k;
                EXPECT_NEAR(box.Left, flow.X[i] + share * place, 1e-3) << "character " << cluster.First + k;
                EXPECT_NEAR(box.Width(), share, 1e-3);
            }
        }
        // Right-to-left clusters stand from right to left.
        if (c.clusters.size() > 1) {
            EXPECT_EQ(flow.X[0] > flow.X[1], c.rightToLeft);
        }
    }
}

} // namespace
