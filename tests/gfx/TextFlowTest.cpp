// The text layout that every renderer shares: the reading direction of characters (Bidi.h), and
// lines broken, ordered for display, placed and measured from clusters (TextFlow.h), with made-up
// clusters whose advances are round numbers.

#include "gfx/Bidi.h"
#include "gfx/TextFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Fw::TClusterKind;
using Fw::TRectF;
using Fw::TTextAlign;
using Fw::TTextCluster;
using Fw::TTextFlow;

// Whole numbers like these, and the advances of 5 and 10 below, add up exactly in floating point,
// so the tests can compare positions and sizes with EXPECT_EQ instead of a tolerance.
constexpr float ASCENT = 8;
constexpr float DESCENT = 2;
constexpr float LINE = ASCENT + DESCENT;

// One cluster a character of `text`: 10 wide, a space 5, "\n" a line feed; `levels` gives each
// character's level as a digit (all 0 if empty).
std::vector<TTextCluster> Clusters(std::string_view text, std::string_view levels = {})
{
    // The index in `text` becomes the cluster's first character, so clusters and characters share
    // one numbering here. When `levels` is given it must be at least as long as `text`, since it
    // is read at each index unchecked.
    std::vector<TTextCluster> clusters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const TClusterKind kind = text[i] == ' '    ? TClusterKind::Space
                                  : text[i] == '\n' ? TClusterKind::LineFeed
                                                    : TClusterKind::Glyphs;
        clusters.push_back({static_cast<int>(i), 1, kind == TClusterKind::Space ? 5.0 : kind == TClusterKind::Glyphs ? 10.0 : 0.0,
                            ASCENT, DESCENT, static_cast<std::uint8_t>(levels.empty() ? 0 : levels[i] - '0'), kind});
    }
    return clusters;
}

// A `wrapWidth` of 0 means no wrapping. The ascent and descent passed on are those of a line that
// has no clusters to take its height from.
TTextFlow Flow(std::string_view text, double wrapWidth, std::string_view levels = {})
{
    return Fw::FlowText(Clusters(text, levels), wrapWidth, ASCENT, DESCENT);
}

// The characters of a flow in display order, left to right, line by line ('|' between lines).
std::string Display(const TTextFlow& flow, std::string_view text)
{
    std::string shown;
    for (const auto& line : flow.Lines) {
        if (!shown.empty())
            shown += '|';
        // Indices from First up to Drawn leave out the spaces and the line feed that end a line,
        // so they never show up in the result. X is indexed by cluster, in reading order; sorting
        // those indices by it recovers what the eye sees from left to right. The sort is stable,
        // so clusters at the same X keep their reading order.
        std::vector<std::size_t> order;
        for (std::size_t c = line.First; c < line.Drawn; ++c)
            order.push_back(c);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return flow.X[a] < flow.X[b]; });
        for (const std::size_t c : order)
            shown += text[static_cast<std::size_t>(flow.Clusters[c].First)];
    }
    return shown;
}

TEST(Bidi, LevelsOfAParagraphThatStartsLeftToRight)
{
    struct Case {
        const char* name;
        std::u32string text;
        std::string levels;  // empty: all left to right
    };
    // An even level reads left to right, an odd one right to left. The base level is 0 even where
    // the text begins with Hebrew, which is why the full stop after two Hebrew letters gets 0
    // ("110"). Digits after Hebrew go one level deeper, to 2. In "1.5:2" each separator stands
    // alone between digits and joins them at 2, while the two dots of "1..5" fall back to the 1
    // around them.
    const Case cases[] = {
        {"Latin only", U"abc 123", ""},
        {"Hebrew only", U"\u05D0\u05D1\u05D2", "111"},
        {"a space between two directions takes the base one", U"abc \u05D0\u05D1", "000011"},
        {"... either way round", U"\u05D0\u05D1 abc", "110000"},
        {"a space between two Hebrew words is Hebrew", U"\u05D0\u05D1 \u05D2\u05D3", "11111"},
        {"a number after Hebrew reads left to right inside it", U"\u05D0 12", "1122"},
        {"one separator joins two digits", U"\u05D0 1.5:2", "1122222"},
        {"two separators do not", U"\u05D0 1..5", "112112"},
        {"punctuation at the end takes the base direction", U"\u05D0\u05D1.", "110"},
        {"brackets outside take the base direction", U"(\u05D0)", "010"},
        {"a combining mark follows its letter", U"\u05D0\u05B8\u05D1", "111"},
        {"Arabic with Arabic-Indic digits", U"\u0633\u0639\u0631 \u0661\u0662", "111122"},
        {"presentation forms", U"\uFEFB\uFB2A", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One stale entry is put in first, so the test also proves that the call replaces the
        // contents. For text that is all left to right it must return false and leave the vector
        // empty, not filled with zeros.
        std::vector<std::uint8_t> levels{9};
        const bool any = Fw::ResolveBidiLevels(c.text.data(), c.text.size(), levels);
        EXPECT_EQ(any, !c.levels.empty());
        std::string got;
        for (const auto level : levels)
            got += static_cast<char>('0' + level);
        EXPECT_EQ(got, c.levels);
    }
}

TEST(TextFlow, BreaksLines)
{
    struct Case {
        const char* name;
        std::string text;
        double wrap;
        std::vector<std::string> lines;  // each line's characters, those that end it included
        std::vector<double> widths;
    };
    // The space at the end of a line counts neither towards its width nor towards the fit: "aaa
    // aaa " measures 30 + 5 + 30 = 65 and fits a width of 65, but not 64.9. A word is broken only
    // when it is too wide for a line of its own, and a line takes at least one cluster however
    // narrow the width. Text that ends in a line feed gets one more, empty line, so "a\n\nb\n"
    // makes four.
    const Case cases[] = {
        {"no wrap width: one line a paragraph", "aaa aaa\nb", 0, {"aaa aaa\n", "b"}, {65, 10}},
        {"two words fit exactly", "aaa aaa aaa", 65, {"aaa aaa ", "aaa"}, {65, 30}},
        {"a hair narrower: one word a line", "aaa aaa aaa", 64.9, {"aaa ", "aaa ", "aaa"}, {30, 30, 30}},
        {"spaces at a break stay on the line before", "aa    bb", 30, {"aa    ", "bb"}, {20, 20}},
        {"a word wider than the width breaks between clusters", "aaaaaaa", 35, {"aaa", "aaa", "a"}, {30, 30, 10}},
        {"a word moves to the next line before it breaks", "b aaaaa", 35, {"b ", "aaa", "aa"}, {10, 30, 20}},
        {"a cluster wider than the width stands alone", "aaa", 5, {"a", "a", "a"}, {10, 10, 10}},
        {"empty paragraphs", "a\n\nb\n", 20, {"a\n", "\n", "b\n", ""}, {10, 0, 10, 0}},
        {"spaces only take no width", "   ", 0, {"   "}, {0}},
        {"no text: one empty line", "", 0, {""}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextFlow flow = Flow(c.text, c.wrap);
        // This must stop the case on a mismatch, because the loop below indexes both vectors with
        // the same `i`.
        ASSERT_EQ(flow.Lines.size(), c.lines.size());
        EXPECT_EQ(flow.Characters, static_cast<int>(c.text.size()));
        // Each line has to start where the one before it ended, so the lines cover the text with
        // no gap or overlap, including the spaces and line feeds that add no width.
        int next = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const auto& line = flow.Lines[i];
            EXPECT_EQ(line.FirstChar, next) << "line " << i;
            EXPECT_EQ(c.text.substr(static_cast<std::size_t>(line.FirstChar), static_cast<std::size_t>(line.CharCount)),
                      c.lines[i]);
            EXPECT_EQ(line.Width, c.widths[i]) << "line " << i;
            EXPECT_EQ(line.Height, LINE);
            next += line.CharCount;
        }
        EXPECT_EQ(flow.Height(), LINE * static_cast<double>(c.lines.size()));
    }
}

// The largest ascent and the largest descent of a line are taken separately: the first line is 12
// + 2 = 14 high, the second 8 + 5 = 13, though no single cluster has both. In the last check the
// line feed's own cluster carries 8 and 2, yet the line is 3 + 1 = 4 high, so a line feed's
// metrics don't count.
TEST(TextFlow, LineHeightsComeFromTheirClusters)
{
    std::vector<TTextCluster> clusters = Clusters("ab\ncd");
    clusters[1].Ascent = 12;  // a taller font on the first line
    clusters[4].Descent = 5;  // a deeper one on the second
    const TTextFlow flow = Fw::FlowText(clusters, 0, ASCENT, DESCENT);
    ASSERT_EQ(flow.Lines.size(), 2U);
    EXPECT_EQ(flow.Lines[0].Ascent, 12);
    EXPECT_EQ(flow.Lines[0].Height, 12 + DESCENT);
    EXPECT_EQ(flow.Lines[1].Ascent, ASCENT);
    EXPECT_EQ(flow.Lines[1].Height, ASCENT + 5);
    // A line with no clusters but its line feed is as high as the blank line.
    EXPECT_EQ(Fw::FlowText(Clusters("\n"), 0, 3, 1).Lines[0].Height, 4);
}

TEST(TextFlow, OrdersEachLineForDisplay)
{
    // Upper case stands for right-to-left letters.
    struct Case {
        const char* name;
        std::string text;
        std::string levels;
        double wrap;
        std::string display;
    };
    // Only the level digits steer the order; the clusters carry no letters. In "AB 12 CD" the
    // level 2 run is reversed once by itself and again with the whole line, so "12" still reads
    // forwards while the words swap. In the last case "AB CD" would need 45 of the 35 available,
    // so lines are broken first and each is then reversed alone, which keeps "AB" on the first
    // line.
    const Case cases[] = {
        {"left to right", "ab cd", "00000", 0, "ab cd"},
        {"right to left after left to right", "ab CDE", "000111", 0, "ab EDC"},
        {"a number inside right-to-left text", "AB 12 CD", "11122111", 0, "DC 12 BA"},
        {"each line on its own, broken in reading order", "AB CD EF", "11111111", 35, "BA|DC|FE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Display(Flow(c.text, c.wrap, c.levels), c.text), c.display);
    }
}

TEST(TextFlow, MeasuresEachCharacterWhereItsClusterStands)
{
    // Two characters drawn as one cluster (a letter and its mark, a ligature) share it; a right-to-
    // left cluster gives its first character the right-hand share.
    std::vector<TTextCluster> clusters{{0, 2, 10, ASCENT, DESCENT, 0, TClusterKind::Glyphs},
                                       {2, 1, 10, ASCENT, DESCENT, 0, TClusterKind::Glyphs},
                                       {3, 1, 5, ASCENT, DESCENT, 0, TClusterKind::Space},
                                       {4, 2, 10, ASCENT, DESCENT, 1, TClusterKind::Glyphs},
                                       {6, 1, 5, ASCENT, DESCENT, 0, TClusterKind::Space},
                                       {7, 1, 0, 0, 0, 0, TClusterKind::LineFeed}};
    // The drawn clusters take 10 + 10 + 5 + 10 = 35, so the line runs from 100 to 135. The
    // right-to-left pair fills 125 to 135, and its first character, number 4, gets 130 to 135.
    const TTextFlow flow = Fw::FlowText(clusters, 0, ASCENT, DESCENT);
    const TRectF rect{100, 50, 300, 150};
    const Fw::TTextMetrics metrics =
        Fw::MeasureFlow(flow, Fw::PlaceText(flow, rect, {TTextAlign::Leading, TTextAlign::Leading, false}));
    const std::vector<TRectF> expected{
        {100, 50, 105, 60}, {105, 50, 110, 60}, {110, 50, 120, 60}, {120, 50, 125, 60},
        {130, 50, 135, 60}, {125, 50, 130, 60},
        {135, 50, 135, 60},  // the space that ends the line: no width, at the line's end
        {135, 50, 135, 60},  // the line feed too
    };
    ASSERT_EQ(metrics.Characters.size(), 8U);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(metrics.Characters[i], expected[i]) << "character " << i;
    // The closing line feed opens a second line that holds no characters. It starts at 8, one past
    // the last character, has no width, and takes its height of 10 from the blank line's ascent
    // and descent, which stretches the overall bounds down to 70.
    ASSERT_EQ(metrics.Lines.size(), 2U);
    EXPECT_EQ(metrics.Lines[0].First, 0);
    EXPECT_EQ(metrics.Lines[0].Count, 8);
    EXPECT_EQ(metrics.Lines[0].Bounds, (TRectF{100, 50, 135, 60}));
    EXPECT_EQ(metrics.Lines[1].First, 8);
    EXPECT_EQ(metrics.Lines[1].Count, 0);
    EXPECT_EQ(metrics.Lines[1].Bounds, (TRectF{100, 60, 100, 70}));
    EXPECT_EQ(metrics.Bounds, (TRectF{100, 50, 135, 70}));
}

TEST(TextFlow, PlacesTheLinesByTheLayout)
{
    // Two lines, 30 and 65 wide, 10 high each, in a rectangle 200 x 100 at (100, 50).
    const TTextFlow flow = Flow("aaa\naaa aaa", 0);
    // The sides are left, top, right, bottom, not a width and height.
    const TRectF rect{100, 50, 300, 150};
    struct Case {
        const char* name;
        Fw::TTextLayout layout;
        float firstLeft, secondLeft, top;
    };
    const Case cases[] = {
        {"leading, top", {TTextAlign::Leading, TTextAlign::Leading, true}, 100, 100, 50},
        {"centred, centred, wrapped: each line in the rectangle", {TTextAlign::Center, TTextAlign::Center, true},
         185, 167.5, 90},
        {"trailing, bottom, wrapped", {TTextAlign::Trailing, TTextAlign::Trailing, true}, 270, 235, 130},
        {"centred, not wrapped: the block centred, the lines in it", {TTextAlign::Center, TTextAlign::Leading, false},
         185, 167.5, 50},
        {"trailing, not wrapped", {TTextAlign::Trailing, TTextAlign::Leading, false}, 270, 235, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fw::TTextMetrics metrics = Fw::MeasureFlow(flow, Fw::PlaceText(flow, rect, c.layout));
        ASSERT_EQ(metrics.Lines.size(), 2U);
        EXPECT_EQ(metrics.Lines[0].Bounds, (TRectF{c.firstLeft, c.top, c.firstLeft + 30, c.top + LINE}));
        EXPECT_EQ(metrics.Lines[1].Bounds, (TRectF{c.secondLeft, c.top + LINE, c.secondLeft + 65, c.top + 2 * LINE}));
        // Character 4 is the first of the second line, since the line feed is counted as character
        // 3.
        EXPECT_EQ(metrics.Characters[4].Left, c.secondLeft);
    }
    // Cut to whole pixels, the room before a centred line or block is rounded down.
    const Fw::TTextPlacement whole =
        Fw::PlaceText(flow, rect, {TTextAlign::Center, TTextAlign::Center, true}, true);
    // The room of 67.5 is cut to 67, giving 100 + 67 = 167. The rectangle 95 high below leaves
    // 37.5 above the block, cut to 37, so its top is 87.
    EXPECT_EQ(whole.LineLeft(flow.Lines[1]), 167);
    EXPECT_EQ(whole.Top, 90);
    EXPECT_EQ(Fw::PlaceText(flow, {100, 50, 300, 145}, {TTextAlign::Center, TTextAlign::Center, true}, true).Top, 87);
}

} // namespace
