// Text as the running system's renderer measures it (ITextMeasurer: Cairo on Linux, GDI on
// Windows) held against what its canvas draws: each text is drawn with FillText over a sentinel
// colour into a render target of the headless backend and measured with the backend's
// MeasureText in the same rectangle. Every ink pixel must lie in a character's box, every box in
// its line, the lines one under the other, one box for each character; at scale 1 and at scale 2,
// where the text is measured in device-independent pixels and drawn at device resolution.

#include "backends/HeadlessPlatform.h"
#include "core/Utf8.h"
#include "gfx/TextMetrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fw::TAlphaColor;
using Fw::TRectF;
using Fw::TTextAlign;
using Fw::TTextLayout;
using Fw::TTextMetrics;

constexpr TAlphaColor SENTINEL = 0xFF13579B;
constexpr TAlphaColor INK = 0xFF000000;
constexpr std::uint32_t RGB_MASK = 0x00FFFFFF;
// How far past its character's box ink may reach: an antialiased edge, a glyph's side bearing,
// a position rounded to a whole device pixel. Device-independent pixels.
constexpr float SLACK = 2;
// Rounding in the boxes' float coordinates.
constexpr float EPSILON = 0.01f;
const Fw::TFontSpec FONT{"", 14};

bool Inside(const TRectF& inner, const TRectF& outer)
{
    return inner.Left >= outer.Left - EPSILON && inner.Right <= outer.Right + EPSILON && inner.Top >= outer.Top - EPSILON
           && inner.Bottom <= outer.Bottom + EPSILON;
}

// A letter or digit that every font here draws with ink of its own: Latin, Hebrew, Arabic.
bool HasInk(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0x05D0 && c <= 0x05EA)
           || (c >= 0x0627 && c <= 0x064A);
}

// The metrics on their own: one box per character, the lines consecutive and stacked, every box
// in its line, and with word wrap no line wider than the rectangle.
void CheckShape(const TTextMetrics& metrics, std::string_view text, const TRectF& rect, const TTextLayout& layout)
{
    ASSERT_EQ(metrics.Characters.size(), Fw::Utf8Characters(text).size());
    ASSERT_FALSE(metrics.Lines.empty());
    int next = 0;
    for (std::size_t i = 0; i < metrics.Lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const auto& line = metrics.Lines[i];
        EXPECT_EQ(line.First, next);
        EXPECT_GE(line.Count, 0);
        EXPECT_GT(line.Bounds.Height(), FONT.Size);
        EXPECT_GE(line.Bounds.Width(), 0);
        EXPECT_TRUE(Inside(line.Bounds, metrics.Bounds));
        if (i > 0) {
            EXPECT_NEAR(line.Bounds.Top, metrics.Lines[i - 1].Bounds.Bottom, EPSILON) << "lines stack with no gap";
        }
        if (layout.WordWrap) {
            EXPECT_LE(line.Bounds.Width(), rect.Width() + EPSILON);
            EXPECT_GE(line.Bounds.Left, rect.Left - EPSILON);
            EXPECT_LE(line.Bounds.Right, rect.Right + EPSILON);
        }
        for (int c = line.First; c < line.First + line.Count && c < static_cast<int>(metrics.Characters.size()); ++c) {
            const TRectF& box = metrics.Characters[static_cast<std::size_t>(c)];
            EXPECT_GE(box.Width(), 0) << "character " << c;
            EXPECT_TRUE(Inside(box, line.Bounds)) << "character " << c << " outside its line";
            EXPECT_NEAR(box.Top, line.Bounds.Top, EPSILON);
            EXPECT_NEAR(box.Bottom, line.Bounds.Bottom, EPSILON);
        }
        next += line.Count;
    }
    EXPECT_EQ(next, static_cast<int>(metrics.Characters.size())) << "the lines hold every character";
}

// Draws `text` over the sentinel colour at `scale` and holds its ink against `metrics`: every ink
// pixel within SLACK of some character's box, and ink inside the box of every letter and digit.
void CheckInk(Fw::IRenderer& renderer, const TTextMetrics& metrics, std::string_view text, const TRectF& rect,
              const TTextLayout& layout, int width, int height, float scale)
{
    const int deviceWidth = static_cast<int>(std::lround(width * scale));
    const int deviceHeight = static_cast<int>(std::lround(height * scale));
    auto target = renderer.CreateRenderTarget(deviceWidth, deviceHeight, scale);
    target->Canvas().FillRect({0, 0, static_cast<float>(width), static_cast<float>(height)}, SENTINEL);
    target->Canvas().FillText(rect, text, FONT, INK, layout);
    const std::uint32_t* pixels = target->Pixels();
    const int stride = target->Pitch() / 4;

    // The device pixels whose centres lie within SLACK of a box.
    std::vector<bool> allowed(static_cast<std::size_t>(deviceWidth) * static_cast<std::size_t>(deviceHeight));
    auto devicePixels = [&](const TRectF& box, auto each) {
        const int x0 = std::max(0, static_cast<int>(std::ceil(box.Left * scale - 0.5f)));
        const int x1 = std::min(deviceWidth, static_cast<int>(std::ceil(box.Right * scale - 0.5f)));
        const int y0 = std::max(0, static_cast<int>(std::ceil(box.Top * scale - 0.5f)));
        const int y1 = std::min(deviceHeight, static_cast<int>(std::ceil(box.Bottom * scale - 0.5f)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                each(x, y);
    };
    for (const TRectF& box : metrics.Characters)
        devicePixels(box.Inflated(SLACK, SLACK), [&](int x, int y) {
            allowed[static_cast<std::size_t>(y) * static_cast<std::size_t>(deviceWidth) + static_cast<std::size_t>(x)] = true;
        });
    auto ink = [&](int x, int y) {
        return (pixels[static_cast<std::ptrdiff_t>(y) * stride + x] & RGB_MASK) != (SENTINEL & RGB_MASK);
    };
    int inkPixels = 0;
    int stray = 0;
    std::string first;
    for (int y = 0; y < deviceHeight; ++y)
        for (int x = 0; x < deviceWidth; ++x) {
            if (!ink(x, y))
                continue;
            ++inkPixels;
            if (!allowed[static_cast<std::size_t>(y) * static_cast<std::size_t>(deviceWidth) + static_cast<std::size_t>(x)]
                && stray++ == 0)
                first = std::to_string(x) + ", " + std::to_string(y);
        }
    EXPECT_EQ(stray, 0) << "ink pixels outside every character's box, the first at device pixel " << first;

    const std::u32string characters = Fw::Utf8Characters(text);
    int inkless = 0;
    std::string which;
    for (std::size_t i = 0; i < characters.size() && i < metrics.Characters.size(); ++i) {
        const TRectF& box = metrics.Characters[i];
        if (!HasInk(characters[i]) || box.Right > static_cast<float>(width) || box.Bottom > static_cast<float>(height))
            continue;  // drawn in no ink, or beyond the target
        int found = 0;
        devicePixels(metrics.Characters[i].Inflated(0.5f, 0), [&](int x, int y) { found += ink(x, y) ? 1 : 0; });
        if (found == 0 && inkless++ < 5)
            which += " " + std::to_string(i);
    }
    EXPECT_EQ(inkless, 0) << "letters whose box holds no ink:" << which;
    if (std::any_of(characters.begin(), characters.end(), HasInk)) {
        EXPECT_GT(inkPixels, 0);
    }
}

struct TTextCase {
    const char* name;
    std::string text;
};

std::vector<TTextCase> TextCases()
{
    std::string path = "/srv/archive";
    for (int i = 0; path.size() < 300; ++i)
        path += "/folder" + std::to_string(i) + "_with_a_long_name";
    path.resize(300);
    std::string lines;
    for (int i = 1; i <= 40; ++i)
        lines += "Line " + std::to_string(i) + (i < 40 ? "\n" : "");
    return {
        {"short", "Hamburg"},
        {"a wrapped paragraph",
         "The quick brown fox jumps over the lazy dog, and the dog, not minding, goes on sleeping in the "
         "afternoon sun while the fox runs off into the woods beyond the river."},
        {"one long unbroken word (a 300-character path)", path},
        {"many lines", lines},
        {"right to left: Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4 \u05D8\u05E7\u05E1\u05D8 "
                                  "\u05D0\u05E8\u05D5\u05DA \u05E9\u05E2\u05D5\u05D1\u05E8 \u05E9\u05D5\u05E8\u05D4"},
        {"right to left: Arabic", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                                  "\u0647\u0630\u0627 \u0646\u0635 \u0637\u0648\u064A\u0644 \u064A\u0644\u062A\u0641"},
        {"both directions and a number", "Total \u05E1\u05DA \u05D4\u05DB\u05DC 1234 items"},
        {"combining marks", "Cafe\u0301 nai\u0308ve \u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD"},
        {"invalid UTF-8", "a\xFF" "b\xE6\x99 c\xC0\xAF" "d\xED\xA0\x80"},
        {"an embedded NUL", std::string("before\0after", 12)},
        {"empty", ""},
    };
}

// A render target and rectangle big enough for every case.
constexpr int WIDTH = 260;
constexpr int HEIGHT = 900;
constexpr TRectF RECT{20, 10, 240, 890};

TEST(TextMetrics, AgreeWithWhatTheCanvasDraws)
{
    auto backend = Fw::CreateHeadlessBackend();
    const Fw::ITextMeasurer& measurer = backend->TextMeasurer();
    for (const bool wrap : {true, false})
        for (const auto& c : TextCases()) {
            const TTextLayout layout{TTextAlign::Leading, TTextAlign::Leading, wrap};
            SCOPED_TRACE(std::string(c.name) + (wrap ? ", word wrap" : ""));
            const TTextMetrics metrics = measurer.MeasureText(c.text, FONT, RECT, layout);
            CheckShape(metrics, c.text, RECT, layout);
            for (const float scale : {1.0f, 2.0f}) {
                SCOPED_TRACE("scale " + std::to_string(scale));
                CheckInk(backend->Renderer(), metrics, c.text, RECT, layout, WIDTH, HEIGHT, scale);
            }
        }
}

TEST(TextMetrics, ALongLineEndsWhereItWasMeasuredAtEveryScale)
{
    // Small differences between the advances a renderer measures and those it draws with add up
    // along a line: 120 characters on one line show them at any scale.
    auto backend = Fw::CreateHeadlessBackend();
    const std::string text = "The quick brown fox jumps over the lazy dog; 0123456789 Hamburg Altona Mitte Nord "
                             "Wandsbek Bergedorf Harburg Eimsbuettel";
    const TRectF rect{10, 10, 1190, 40};
    const TTextLayout layout{TTextAlign::Leading, TTextAlign::Center, false};
    const TTextMetrics metrics = backend->TextMeasurer().MeasureText(text, FONT, rect, layout);
    CheckShape(metrics, text, rect, layout);
    ASSERT_GT(metrics.Bounds.Width(), 600);
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        CheckInk(backend->Renderer(), metrics, text, rect, layout, 1200, 48, scale);
    }
}

TEST(TextMetrics, FollowTheAlignment)
{
    auto backend = Fw::CreateHeadlessBackend();
    const std::string text = "Hamburg Altona Mitte\nNord";
    const TRectF rect{30, 20, 250, 180};
    const float middleX = (rect.Left + rect.Right) / 2;
    const float middleY = (rect.Top + rect.Bottom) / 2;
    constexpr float CENTRING = 1;
    for (const bool wrap : {false, true})
        for (const TTextAlign horz : {TTextAlign::Leading, TTextAlign::Center, TTextAlign::Trailing})
            for (const TTextAlign vert : {TTextAlign::Leading, TTextAlign::Center, TTextAlign::Trailing}) {
                const TTextLayout layout{horz, vert, wrap};
                SCOPED_TRACE("horizontal " + std::to_string(static_cast<int>(horz)) + ", vertical "
                             + std::to_string(static_cast<int>(vert)) + (wrap ? ", word wrap" : ""));
                const TTextMetrics metrics = backend->TextMeasurer().MeasureText(text, FONT, rect, layout);
                CheckShape(metrics, text, rect, layout);
                ASSERT_EQ(metrics.Lines.size(), 2U);
                // Wrapped lines are aligned each in the rectangle; otherwise the block is, and its
                // lines within it. Centred text may stand up to a pixel off the middle: GDI puts
                // it on whole pixels, the room before it cut down as DrawText cut it.
                const TRectF& first = metrics.Lines[0].Bounds;
                const TRectF& second = metrics.Lines[1].Bounds;
                const TRectF& block = metrics.Bounds;
                switch (horz) {
                case TTextAlign::Leading:
                    EXPECT_NEAR(first.Left, rect.Left, EPSILON);
                    EXPECT_NEAR(second.Left, rect.Left, EPSILON);
                    break;
                case TTextAlign::Center:
                    EXPECT_NEAR((first.Left + first.Right) / 2, middleX, CENTRING);
                    EXPECT_NEAR((second.Left + second.Right) / 2, middleX, CENTRING);
                    break;
                case TTextAlign::Trailing:
                    EXPECT_NEAR(first.Right, rect.Right, EPSILON);
                    EXPECT_NEAR(second.Right, rect.Right, EPSILON);
                    break;
                }
                switch (vert) {
                case TTextAlign::Leading: EXPECT_NEAR(block.Top, rect.Top, EPSILON); break;
                case TTextAlign::Center: EXPECT_NEAR((block.Top + block.Bottom) / 2, middleY, CENTRING); break;
                case TTextAlign::Trailing: EXPECT_NEAR(block.Bottom, rect.Bottom, EPSILON); break;
                }
                for (const float scale : {1.0f, 2.0f}) {
                    SCOPED_TRACE("scale " + std::to_string(scale));
                    CheckInk(backend->Renderer(), metrics, text, rect, layout, 280, 200, scale);
                }
            }
}

TEST(TextMetrics, AWordWiderThanTheBoxBreaksBetweenCharacters)
{
    auto backend = Fw::CreateHeadlessBackend();
    const std::string path = TextCases()[2].text;
    const TRectF rect{0, 0, 200, 600};
    const TTextMetrics metrics =
        backend->TextMeasurer().MeasureText(path, FONT, rect, {TTextAlign::Leading, TTextAlign::Leading, true});
    ASSERT_GT(metrics.Lines.size(), 5U);
    for (std::size_t i = 0; i < metrics.Lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const auto& line = metrics.Lines[i];
        EXPECT_GT(line.Count, 0);
        EXPECT_LE(line.Bounds.Right, rect.Right + EPSILON);
        // Greedy: each line but the last is full, the next character would not have fitted.
        if (i + 1 < metrics.Lines.size()) {
            const TRectF& next = metrics.Characters[static_cast<std::size_t>(line.First + line.Count)];
            EXPECT_GT(line.Bounds.Width() + next.Width(), rect.Width());
        }
    }
}

TEST(TextMetrics, RightToLeftTextReadsFromTheRight)
{
    auto backend = Fw::CreateHeadlessBackend();
    const Fw::ITextMeasurer& measurer = backend->TextMeasurer();
    const TTextLayout unwrapped{TTextAlign::Leading, TTextAlign::Leading, false};
    // "abc", a Hebrew word, a number: left to right, then the word from the right with the number,
    // which reads left to right, to its left ("abc 12 GFE" with the Hebrew as upper case).
    const TTextMetrics mixed = measurer.MeasureText("abc \u05D0\u05D1\u05D2 12", FONT, {0, 0, 400, 40}, unwrapped);
    ASSERT_EQ(mixed.Characters.size(), 10U);
    const auto& boxes = mixed.Characters;
    EXPECT_LT(boxes[0].Left, boxes[1].Left);
    EXPECT_LT(boxes[2].Right, boxes[6].Left + EPSILON) << "the Hebrew stands after the Latin";
    EXPECT_GT(boxes[4].Left, boxes[5].Left) << "the Hebrew word reads from the right";
    EXPECT_GT(boxes[5].Left, boxes[6].Left);
    EXPECT_LT(boxes[8].Left, boxes[9].Left) << "the number reads from the left";
    EXPECT_LT(boxes[9].Right, boxes[6].Left + EPSILON) << "the number stands to the left of the Hebrew word";

    // Wrapped, the lines are broken in reading order: the first line holds the first words, the
    // first of them at its right.
    const std::string hebrew = TextCases()[4].text;
    const TTextMetrics wrapped =
        measurer.MeasureText(hebrew, FONT, {0, 0, 120, 400}, {TTextAlign::Leading, TTextAlign::Leading, true});
    ASSERT_GT(wrapped.Lines.size(), 1U);
    const auto& line = wrapped.Lines[0];
    EXPECT_EQ(line.First, 0);
    EXPECT_GE(line.Count, 5) << "the first line holds the first word and its space";
    EXPECT_NEAR(wrapped.Characters[0].Right, line.Bounds.Right, EPSILON);
    EXPECT_EQ(Fw::Utf8Characters(hebrew).substr(0, 5), U"\u05E9\u05DC\u05D5\u05DD ");
}

TEST(TextMetrics, AnEmptyTextIsOneEmptyLine)
{
    auto backend = Fw::CreateHeadlessBackend();
    const TRectF rect{10, 10, 110, 60};
    const TTextMetrics metrics =
        backend->TextMeasurer().MeasureText("", FONT, rect, {TTextAlign::Center, TTextAlign::Center, false});
    EXPECT_TRUE(metrics.Characters.empty());
    ASSERT_EQ(metrics.Lines.size(), 1U);
    EXPECT_EQ(metrics.Lines[0].Count, 0);
    EXPECT_EQ(metrics.Lines[0].Bounds.Width(), 0);
    EXPECT_GT(metrics.Lines[0].Bounds.Height(), FONT.Size);
    EXPECT_NEAR(metrics.Lines[0].Bounds.Left, 60, EPSILON);
    EXPECT_NEAR((metrics.Lines[0].Bounds.Top + metrics.Lines[0].Bounds.Bottom) / 2, 35, EPSILON);
}

} // namespace
