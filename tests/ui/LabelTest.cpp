// The label's font and colour after its style: what StyledSettings takes from "Labelstyle" and
// what stays the label's own, with the form's style book answering before the built-in styles.

#include "support/Description.h"
#include "ui/StyleObject.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using nlohmann::json;
using TestDescriptions::Child;
using TestForms::GoodDescription;
using TestForms::TShownForm;

// A style tree whose label text has its own colour, family and size, under `styleName`.
json CustomLabelStyle(const std::string& styleName)
{
    return {{"class", "TLayout"},
            {"children",
             json::array({{{"class", "TLayout"},
                           {"properties", {{"StyleName", styleName}}},
                           {"children",
                            json::array({{{"class", "TText"},
                                          {"properties",
                                           {{"StyleName", "text"}, {"Color", "#FF112233"},
                                            {"Font.Family", "Serif"}, {"Font.Size", 20.0}}}}})}}})}};
}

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
        json description = GoodDescription();
        if (c.styleTree) {
            Child(description, "StyleBook1")["properties"]["Resource"] = *c.styleTree;
        } else {
            TestDescriptions::RemoveChild(description, "StyleBook1");
            description["properties"].erase("StyleBook");
        }
        Child(description, "Label1")["properties"]["StyledSettings"] = c.styledSettings;
        TShownForm shown(description);
        const Fw::TLabel& label = *shown.Form->Label1;
        EXPECT_EQ(label.ResultingFontColor(), c.colour);
        EXPECT_EQ(label.ResultingFont().Family, c.family);
        EXPECT_EQ(label.ResultingFont().Size, c.size);
        EXPECT_EQ(label.ResultingFont().Style, Fw::TFontStyle::Regular);
    }
}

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
    std::uint32_t strongest = background;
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
    EXPECT_NEAR(static_cast<int>(strongest >> 16 & 0xFF), 0x11, 24);
    EXPECT_NEAR(static_cast<int>(strongest >> 8 & 0xFF), 0x22, 24);
    EXPECT_NEAR(static_cast<int>(strongest & 0xFF), 0x33, 24);
}

} // namespace
