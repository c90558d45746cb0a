// The label's font, colour and text settings after its style: what StyledSettings takes from
// "Labelstyle" and what stays the label's own, with the form's style book answering before the
// built-in styles.

#include "support/Description.h"
#include "ui/StyleObject.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace {

using nlohmann::json;
using TestDescriptions::Child;
using TestForms::GoodDescription;
using TestForms::TShownForm;

// A style tree whose label text has its own colour, family and size, and `more` properties,
// under `styleName`.
json CustomLabelStyle(const std::string& styleName, const json& more = json::object())
{
    json text = {{"StyleName", "text"}, {"Color", "#FF112233"}, {"Font.Family", "Serif"}, {"Font.Size", 20.0}};
    // Entries of `more` are merged key by key, so one with the same name replaces the value above.
    // Without `more` the text names no font style, alignment or wrapping, which the fallback cases
    // of the font style test rely on.
    text.update(more);
    // `json::array` keeps each list of children an array: bare braces around a single object may
    // be read as a copy of that object, depending on the compiler.
    return {{"class", "TLayout"},
            {"children",
             json::array({{{"class", "TLayout"},
                           {"properties", {{"StyleName", styleName}}},
                           {"children", json::array({{{"class", "TText"}, {"properties", text}}})}}})}};
}

// Columns of `shown`'s label that hold ink, as [first, last]; {-1, -1} if none.
std::pair<int, int> InkColumns(TShownForm& shown)
{
    Fw::TRenderTarget& target = shown.Window->PaintNow();
    const Fw::TRectF bounds = shown.Form->Label1->BoundsRect();
    // The mask drops the alpha byte, here and for the pixels, so that ink means a difference in
    // red, green or blue only.
    const std::uint32_t background = shown.Form->BackgroundColor() & 0xFFFFFF;
    std::pair<int, int> columns{-1, -1};
    // Columns are scanned from left to right, so the first hit fixes the left end and each later
    // one moves the right end. Edges are cut to whole pixels, the right and bottom ones excluded.
    for (int x = static_cast<int>(bounds.Left); x < static_cast<int>(bounds.Right); ++x)
        for (int y = static_cast<int>(bounds.Top); y < static_cast<int>(bounds.Bottom); ++y)
            if ((target.PixelAt(x, y) & 0xFFFFFF) != background) {
                // Ink in columns 10, 11 and 15 gives {10, 10}, {10, 11}, then {10, 15}: gaps
                // between letters do not end the range.
                columns = {columns.first < 0 ? x : columns.first, x};
                // One inked pixel settles the column; this leaves only the loop over `y`.
                break;
            }
    return columns;
}

// Read from the built-in style itself, so the cases that fall back to it hold whatever colour it
// names.
Fw::TAlphaColor BuiltInLabelColour()
{
    return Fw::DefaultStyles().FindStyleResource("labelstyle")->FindStyleResource("text")->Color("Color", 0);
}

TEST(LabelStyle, ResultingFontAndColour)
{
    struct Case {
        const char* name;
        std::optional<json> styleTree;  // none: the form has no style book
        std::vector<std::string> styledSettings;
        Fw::TAlphaColor colour;
        const char* family;
        float size;
    };
    json good = GoodDescription();
    const json windowStyle = Child(good, "StyleBook1")["properties"]["Resource"];
    // A setting listed in `styledSettings` is expected from the style, any other from the label.
    // With ssFamily and ssFontColor, "Labelstyle" gives 0xFF112233 and Serif, but the size stays
    // 14, not the style's 20; with ssSize alone it is the reverse: size 20, black, no family. The
    // tree under "Buttonstyle" has the same colour, which must not reach a label.
    const Case cases[] = {
        {"the window's style: black, own size", windowStyle, {"ssFamily", "ssFontColor"}, Fw::TAlphaColors::Black, "", 14},
        {"no style book: built-in colour", std::nullopt, {"ssFamily", "ssFontColor"}, BuiltInLabelColour(), "", 14},
        {"style book without a label style: built-in colour", CustomLabelStyle("Buttonstyle"),
         {"ssFamily", "ssFontColor"}, BuiltInLabelColour(), "", 14},
        {"colour and family from the style", CustomLabelStyle("Labelstyle"), {"ssFamily", "ssFontColor"}, 0xFF112233, "Serif", 14},
        {"style name in other case", CustomLabelStyle("LABELSTYLE"), {"ssFontColor"}, 0xFF112233, "", 14},
        {"size only from the style", CustomLabelStyle("Labelstyle"), {"ssSize"}, Fw::TAlphaColors::Black, "", 20},
        {"nothing from the style", CustomLabelStyle("Labelstyle"), {}, Fw::TAlphaColors::Black, "", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, as the edits below, such as removing the style book, would
        // otherwise carry over into the next one.
        json description = GoodDescription();
        if (c.styleTree) {
            Child(description, "StyleBook1")["properties"]["Resource"] = *c.styleTree;
        } else {
            // Both the component and the form's property for it go, so that no StyleBook entry is
            // left without its child.
            TestDescriptions::RemoveChild(description, "StyleBook1");
            description["properties"].erase("StyleBook");
        }
        // An empty list is written as an empty array, not left out, so the last case states that
        // nothing comes from the style.
        Child(description, "Label1")["properties"]["StyledSettings"] = c.styledSettings;
        TShownForm shown(description);
        const Fw::TLabel& label = *shown.Form->Label1;
        EXPECT_EQ(label.ResultingFontColor(), c.colour);
        EXPECT_EQ(label.ResultingFont().Family, c.family);
        EXPECT_EQ(label.ResultingFont().Size, c.size);
        // No case lists ssStyle, so the font style stays the label's own throughout.
        EXPECT_EQ(label.ResultingFont().Style, Fw::TFontStyle::Regular);
    }
}

// Antialiasing blends the edges of letters with the background, so the test looks for the pixel
// furthest from the background and compares that one with the style's colour, within a tolerance.
TEST(LabelStyle, PaintsItsTextInTheStyleColourInsideItsBounds)
{
    json description = GoodDescription();
    Child(description, "StyleBook1")["properties"]["Resource"] = CustomLabelStyle("Labelstyle");
    TShownForm shown(description);
    Fw::TRenderTarget& target = shown.Window->PaintNow();
    const Fw::TRectF bounds = shown.Form->Label1->BoundsRect();
    const std::uint32_t background = shown.Form->BackgroundColor() & 0xFFFFFF;

    // The strongest ink in the label's area is the style's colour (0x112233).
    int inked = 0;
    // Starting at the background, whose distance is 0, lets the first inked pixel replace it.
    std::uint32_t strongest = background;
    // Sum of the channel differences from the background. Were that white, 0x112233 would be 238 +
    // 221 + 204 = 663 away and a blended 0x888888 only 357, so the fuller ink wins.
    auto distance = [&](std::uint32_t p) {
        int d = 0;
        for (int shift : {16, 8, 0})
            d += std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(background >> shift & 0xFF));
        return d;
    };
    for (int y = static_cast<int>(bounds.Top); y < static_cast<int>(bounds.Bottom); ++y)
        for (int x = static_cast<int>(bounds.Left); x < static_cast<int>(bounds.Right); ++x) {
            const std::uint32_t p = target.PixelAt(x, y) & 0xFFFFFF;
            inked += p != background;
            if (distance(p) > distance(strongest))
                strongest = p;
        }
    EXPECT_GT(inked, 20);
    // Thin strokes may cover no pixel fully, hence the 24 of slack per channel. Black text would
    // still fail: its green is 34 away from 0x22.
    EXPECT_NEAR(static_cast<int>(strongest >> 16 & 0xFF), 0x11, 24);
    EXPECT_NEAR(static_cast<int>(strongest >> 8 & 0xFF), 0x22, 24);
    EXPECT_NEAR(static_cast<int>(strongest & 0xFF), 0x33, 24);
}

// Settings that the style leaves out differ in their fallback: with ssStyle listed, a missing font
// style gives Regular even over the label's own bold, while with ssOther a missing alignment or
// wrapping leaves the label's value.
TEST(LabelStyle, FontStyleAlignmentAndWrapFromTheStyleWhereStyledSettingsSaySo)
{
    const json bold = CustomLabelStyle("Labelstyle", {{"Font.Style", json::array({"fsBold"})},
                                                      {"HorzTextAlign", "taTrailing"},
                                                      {"VertTextAlign", "taLeading"},
                                                      {"WordWrap", false}});
    struct Case {
        const char* name;
        json styleTree;
        std::vector<std::string> styledSettings;
        json ownFontStyle;  // the label's own Font.Style
        Fw::TFontStyle style;
        Fw::TTextLayout settings;
    };
    // What the test form's label has by itself, as no case changes it. Each of the three values
    // differs from the one in `bold`, so a value taken from the wrong side shows.
    const Fw::TTextLayout own{Fw::TTextAlign::Leading, Fw::TTextAlign::Center, true};
    const Case cases[] = {
        {"style and other settings from the style", bold, {"ssStyle", "ssOther"}, json::array(),
         Fw::TFontStyle::Bold, {Fw::TTextAlign::Trailing, Fw::TTextAlign::Leading, false}},
        {"all the label's own", bold, {"ssFamily", "ssFontColor"}, json::array({"fsBold"}), Fw::TFontStyle::Bold, own},
        {"a style naming no font style gives regular", CustomLabelStyle("Labelstyle"), {"ssStyle"},
         json::array({"fsBold"}), Fw::TFontStyle::Regular, own},
        {"a style naming no alignment keeps the label's", CustomLabelStyle("Labelstyle"), {"ssOther"}, json::array(),
         Fw::TFontStyle::Regular, own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json description = GoodDescription();
        // The indexes depend on the order of the form's children: 3 must be the style book and 2
        // the label. After a reordering, `[]` would add the missing keys to another child instead
        // of failing here.
        description["children"][3]["properties"]["Resource"] = c.styleTree;
        auto& label = description["children"][2]["properties"];
        label["StyledSettings"] = c.styledSettings;
        label["Font.Style"] = c.ownFontStyle;
        TShownForm shown(description);
        const Fw::TLabel& result = *shown.Form->Label1;
        EXPECT_EQ(result.ResultingFont().Style, c.style);
        EXPECT_EQ(result.ResultingTextSettings().HorzAlign, c.settings.HorzAlign);
        EXPECT_EQ(result.ResultingTextSettings().VertAlign, c.settings.VertAlign);
        EXPECT_EQ(result.ResultingTextSettings().WordWrap, c.settings.WordWrap);
    }
}

// Two forms from one description, differing only in StyledSettings, so a shift of the ink can come
// only from whose alignment is used.
TEST(LabelStyle, PaintsWithTheAlignmentItResultsIn)
{
    const json trailing = CustomLabelStyle("Labelstyle", {{"HorzTextAlign", "taTrailing"}});
    json description = GoodDescription();
    description["children"][3]["properties"]["Resource"] = trailing;
    description["children"][2]["properties"]["StyledSettings"] = json::array({"ssOther"});
    TShownForm right(description);
    description["children"][2]["properties"]["StyledSettings"] = json::array();
    TShownForm left(description);
    const Fw::TRectF bounds = left.Form->Label1->BoundsRect();
    const auto [leftFirst, leftLast] = InkColumns(left);
    const auto [rightFirst, rightLast] = InkColumns(right);
    // A label without ink gives -1, which would pass the check against the left edge below; so the
    // test stops here first.
    ASSERT_GE(leftFirst, 0);
    ASSERT_GE(rightFirst, 0);
    // The 4 pixels, here and at the right edge, leave room for the gap between a glyph and the
    // edge it is aligned to.
    EXPECT_LT(leftFirst, bounds.Left + 4) << "the label's own leading alignment";
    EXPECT_GT(rightLast, bounds.Right - 4) << "the style's trailing alignment";
    // The same text, moved (a fraction of a pixel may add an antialiased column).
    EXPECT_NEAR(rightLast - rightFirst, leftLast - leftFirst, 1);
}

} // namespace
