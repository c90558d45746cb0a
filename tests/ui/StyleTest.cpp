// Style text: reading a style tree, looking styles up by name, errors that name the element, and
// the framework's built-in styles.

#include "ui/ReadErrorCheck.h"
#include "ui/StyleReader.h"
#include "ui/StyleTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Fw::TStyleObject;

// Walks the tree from LABEL_STYLE_TREE level by level: root layout, "Labelstyle", then its text
// element. The ASSERT on each count of children stops the test before an index would run past the
// end.
TEST(ReadStyleText, TheWindowsStyleTree)
{
    const auto root = Fw::ReadStyleText(TestStyles::LABEL_STYLE_TREE);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ClassName, "TLayout");
    EXPECT_EQ(root->StyleName, "");
    EXPECT_EQ(root->Number("Height", 0), 50.0);
    EXPECT_EQ(root->Number("Width", 0), 50.0);
    ASSERT_EQ(root->Children.size(), 1u);

    const TStyleObject& label = *root->Children[0];
    EXPECT_EQ(label.ClassName, "TLayout");
    EXPECT_EQ(label.StyleName, "Labelstyle");
    EXPECT_EQ(label.Number("Height", 0), 50.0);
    ASSERT_EQ(label.Children.size(), 1u);

    const TStyleObject& text = *label.Children[0];
    EXPECT_EQ(text.ClassName, "TText");
    EXPECT_EQ(text.StyleName, "text");
    EXPECT_EQ(text.Text("Align"), "alClient");
    // The fallback is a colour other than black, so a property that was lost in reading would show
    // up as 0x12345678.
    EXPECT_EQ(text.Color("Color", 0x12345678), Fw::TAlphaColors::Black);
    // These flags are taken straight from the property map: `at` throws if the name is absent and
    // `std::get` throws if the value isn't held as a bool, so a wrong kind fails the test too.
    EXPECT_EQ(std::get<bool>(text.Properties.at("Locked")), true);
    EXPECT_EQ(std::get<bool>(text.Properties.at("HitTest")), false);
    EXPECT_TRUE(text.Children.empty());
    // Properties that are not set fall back.
    EXPECT_EQ(text.Number("Font.Size", 12), 12.0);
    EXPECT_EQ(text.Text("Font.Family", "fallback"), "fallback");
}

// Covers colours given as digits and as names, on two classes, with elements looked up by style
// name instead of by position.
TEST(ReadStyleText, ColoursAndOtherClasses)
{
    const auto root = Fw::ReadStyleText(R"({"class": "TLayout", "children": [
        {"class": "TRectangle", "properties": {"StyleName": "a", "Fill.Color": "#80ff0001",
                                               "Stroke.Color": "claWhite", "XRadius": 3}},
        {"class": "TText", "properties": {"StyleName": "b", "Color": "claNull", "Font.Family": "Serif"}}]})");
    const TStyleObject* a = root->FindStyleResource("a");
    ASSERT_NE(a, nullptr);
    // The digits keep their order, alpha first: "#80ff0001" becomes 0x80FF0001, and lower-case
    // digits are accepted.
    EXPECT_EQ(a->Color("Fill.Color", 0), 0x80FF0001u);
    EXPECT_EQ(a->Color("Stroke.Color", 0), Fw::TAlphaColors::White);
    EXPECT_EQ(a->Number("XRadius", 0), 3.0);
    const TStyleObject* b = root->FindStyleResource("b");
    ASSERT_NE(b, nullptr);
    // The fallback is opaque white, so it can't be mistaken for the null colour that was set.
    EXPECT_EQ(b->Color("Color", 0xFFFFFFFF), Fw::TAlphaColors::Null);
    EXPECT_EQ(b->Text("Font.Family"), "Serif");
}

// The text itself reads without error; the fault arises later, when a getter asks for a kind the
// stored value doesn't have. A fallback given to the getter covers a property that is not set, not
// one of the wrong kind.
TEST(ReadStyleText, APropertyReadAsAnotherKindNamesTheElementAndTheProperty)
{
    const auto root = Fw::ReadStyleText(R"({"class": "TLayout", "children": [
        {"class": "TRectangle", "properties": {"StyleName": "a", "Fill.Color": "#80FF0001", "XRadius": 3}},
        {"class": "TText", "properties": {"StyleName": "b", "Font.Family": "Serif"}}]})");
    const TStyleObject* a = root->FindStyleResource("a");
    const TStyleObject* b = root->FindStyleResource("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    struct Case {
        const char* name;
        // Each read is wrapped in a function so that it runs inside ExpectReadError, where the
        // exception is caught. The lambdas refer to `a` and `b`, which outlive the loop.
        std::function<void()> read;
        std::vector<std::string> mentions;
    };
    // The expected path is the class, the style name in brackets and the property, as in
    // "TRectangle(a).XRadius", followed by the kind that was asked for.
    const Case cases[] = {
        {"a colour read as a number", [&] { (void)a->Number("Fill.Color", 0); }, {"TRectangle(a).Fill.Color", "a number"}},
        {"a colour read as a text", [&] { (void)a->Text("Fill.Color"); }, {"TRectangle(a).Fill.Color", "a text"}},
        {"a number read as a colour", [&] { (void)a->Color("XRadius", 0); }, {"TRectangle(a).XRadius", "a colour"}},
        {"a text read as a colour", [&] { (void)b->Color("Font.Family", 0); }, {"TText(b).Font.Family", "a colour"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestForms::ExpectReadError(c.read, c.mentions);
    }
}

// Compares addresses, so a lookup must return the element in the tree itself and not an equal
// copy.
TEST(FindStyleResource, NamesMatchIgnoringAsciiCase)
{
    const auto root = Fw::ReadStyleText(TestStyles::LABEL_STYLE_TREE);
    const TStyleObject* expected = root->Children[0].get();
    for (const char* name : {"Labelstyle", "LABELSTYLE", "labelstyle", "lAbElStYlE"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(root->FindStyleResource(name), expected);
    }
    // The text element lies two levels below the root, so a search of the root's direct children
    // alone would miss it.
    EXPECT_EQ(root->FindStyleResource("TEXT"), expected->Children[0].get()) << "found at any depth";
    // One name is a letter short and one a letter too long, so matching by prefix in either
    // direction would fail here.
    for (const char* name : {"Labelstyl", "Labelstyles", "Buttonstyle", ""}) {
        SCOPED_TRACE(std::string("no style \"") + name + "\"");
        EXPECT_EQ(root->FindStyleResource(name), nullptr);
    }
}

// Only A to Z and a to z may be folded; other bytes must match exactly, even where they differ by
// the same bit.
TEST(SameTextAscii, FoldsOnlyAsciiLetters)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // "[" and "{" are 0x5B and 0x7B, and the second bytes of the two umlauts are 0x84 and 0xA4.
    // Both pairs differ by 0x20 alone, as "A" and "a" do, so setting that bit without first
    // checking for a letter would wrongly make them equal.
    const Case cases[] = {
        {"", "", true},
        {"Labelstyle", "labelSTYLE", true},
        {"abc", "abd", false},
        {"ab", "abc", false},
        {"@", "`", false},   // 0x40 and 0x60 differ only in the bit that folds letters
        {"[", "{", false},
        {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä: not ASCII
        {"a1_", "A1_", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.a + "\" vs \"" + c.b + "\"");
        EXPECT_EQ(Fw::SameTextAscii(c.a, c.b), c.same);
        // The swapped order matters most for "ab" and "abc": a loop bounded by the first text
        // alone could accept the shorter one as equal.
        EXPECT_EQ(Fw::SameTextAscii(c.b, c.a), c.same);
    }
}

// `levels` style elements, each the only child of the one before.
std::string NestedStyle(int levels)
{
    // One innermost element without children is added after the `levels` opened ones:
    // NestedStyle(2) has three elements, the last two steps below the root.
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += R"({"class": "TLayout", "children": [)";
    text += R"({"class": "TLayout"})";
    for (int i = 0; i < levels; ++i)
        text += "]}";
    return text;
}

// Each text must raise EReadError while it is read, with a message that leads to the fault.
TEST(ReadStyleText, BrokenTextsNameTheElementAndTheFault)
{
    struct Case {
        const char* name;
        std::string text;
        // Fragments that must each occur somewhere in the message; their order and the wording
        // around them are free.
        std::vector<std::string> mentions;
    };
    // An element without a StyleName is named by its class alone, as in "TText.Color", and one
    // with a name as "TText(text).Colour". "#+F000000" has the nine characters of a good colour,
    // so a check of the length can't catch it; the sign itself must be refused. 1e999 follows
    // JSON's grammar but exceeds the range of a double, and it is reported as malformed as well.
    const Case cases[] = {
        {"unknown class", R"({"class": "TLayout", "children": [{"class": "TBogus"}]})", {"TLayout", "TBogus"}},
        {"no class", R"({"properties": {}})", {"class"}},
        {"unknown property",
         R"({"class": "TLayout", "children": [{"class": "TText", "properties": {"StyleName": "text", "Colour": "claBlack"}}]})",
         {"TText(text).Colour", "unknown property"}},
        {"property of another class", R"({"class": "TLayout", "properties": {"Color": "claBlack"}})",
         {"TLayout.Color"}},
        {"unknown colour name", R"({"class": "TText", "properties": {"Color": "claPurple"}})",
         {"TText.Color", "claPurple"}},
        {"bad colour digits", R"({"class": "TText", "properties": {"Color": "#GG000000"}})",
         {"TText.Color", "#GG000000"}},
        {"colour too short", R"({"class": "TText", "properties": {"Color": "#FF0000"}})", {"TText.Color"}},
        {"colour with a sign", R"({"class": "TText", "properties": {"Color": "#+F000000"}})", {"TText.Color", "#+F000000"}},
        {"text where a number belongs", R"({"class": "TLayout", "properties": {"Height": "fifty"}})",
         {"TLayout.Height", "number"}},
        {"number where a flag belongs", R"({"class": "TText", "properties": {"Locked": 1}})",
         {"TText.Locked", "true or false"}},
        {"object as a value", R"({"class": "TText", "properties": {"Width": {"x": 1}}})", {"TText.Width"}},
        {"unknown alignment", R"({"class": "TText", "properties": {"Align": "alEverywhere"}})",
         {"TText.Align", "alEverywhere"}},
        {"font style the canvases cannot draw", R"({"class": "TText", "properties": {"Font.Style": ["fsItalic"]}})",
         {"TText.Font.Style", "fsItalic"}},
        {"unknown text alignment", R"({"class": "TText", "properties": {"HorzTextAlign": "taMiddle"}})",
         {"TText.HorzTextAlign", "taMiddle"}},
        {"unknown entry", R"({"class": "TLayout", "style": 1})", {"TLayout", "style"}},
        {"children not a list", R"({"class": "TLayout", "children": {}})", {"TLayout", "children"}},
        {"child not an object", R"({"class": "TLayout", "children": [3]})", {"TLayout"}},
        {"malformed text", R"({"class": "TLayout", "children": [)", {"malformed"}},
        {"not JSON at all", "Labelstyle", {"malformed"}},
        {"number beyond a double", R"({"class": "TLayout", "properties": {"Height": 1e999}})",
         {"malformed", "1e999"}},
        {"nested too deeply", NestedStyle(40), {"nested"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading happens inside the lambda, so the error is raised within ExpectReadError. An
        // exception of another type isn't caught there and fails the test.
        TestForms::ExpectReadError([&] { (void)Fw::ReadStyleText(c.text); }, c.mentions);
    }
}

// The counterpart to the text refused for its nesting above: 40 levels are too many, while 10 must
// still read.
TEST(ReadStyleText, ModestNestingReads)
{
    const auto root = Fw::ReadStyleText(NestedStyle(10));
    // A plain pointer is enough for the walk, since `root` owns the whole tree until the test
    // ends.
    const TStyleObject* node = root.get();
    int depth = 0;
    // Each element but the innermost has exactly one child, so following the first child visits
    // them all and counts 10 steps.
    while (!node->Children.empty()) {
        node = node->Children.front().get();
        ++depth;
    }
    EXPECT_EQ(depth, 10);
}

// Checks that the built-in styles offer the names listed here; apart from the class and the
// colours tested at the end, the look of the elements is left open.
TEST(DefaultStyles, HoldTheStylesOfTheFrameworksControls)
{
    const TStyleObject& styles = Fw::DefaultStyles();
    struct Case {
        const char* style;
        std::vector<const char*> elements;
    };
    // "backgroundstyle" lists no elements, so the loop checks only that the style exists; its fill
    // is checked at the end.
    const Case cases[] = {
        {"labelstyle", {"text"}},
        {"buttonstyle", {"background", "hot", "pressed", "focus", "text"}},
        {"backgroundstyle", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const TStyleObject* style = styles.FindStyleResource(c.style);
        ASSERT_NE(style, nullptr);
        for (const char* element : c.elements)
            EXPECT_NE(style->FindStyleResource(element), nullptr) << element;
    }
    const TStyleObject* text = styles.FindStyleResource("Labelstyle")->FindStyleResource("text");
    EXPECT_EQ(text->ClassName, "TText");
    // The fallback 0 has an alpha of 0, so a text element without a colour fails here instead of
    // passing as opaque.
    EXPECT_EQ(Fw::AlphaOf(text->Color("Color", 0)), 0xFF) << "label text is opaque";
    EXPECT_EQ(Fw::AlphaOf(styles.FindStyleResource("backgroundstyle")->Color("Fill.Color", 0)), 0xFF)
        << "the window background is opaque";
}

} // namespace
