// Building a form from its stored description: children in stored order with their properties,
// published fields and handlers bound, and broken descriptions failing with a message that names
// the entry and the fault.

#include "core/Exceptions.h"
#include "support/Description.h"
#include "ui/ReadErrorCheck.h"
#include "ui/StyleBook.h"
#include "ui/TestForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using TestDescriptions::Child;
using TestDescriptions::RemoveChild;
using TestForms::GoodDescription;
using TestForms::TTestForm;

// Builds the form and reads the description, but does not run DoCreate or show a window, so the
// create handler has not been called on return. Takes text rather than parsed JSON so that
// malformed input can be passed too; a read error leaves as an exception, and the half-built form
// is freed.
std::unique_ptr<TTestForm> ReadForm(const std::string& description)
{
    auto form = std::make_unique<TTestForm>(description);
    form->ReadDescription();
    return form;
}

TEST(FormReader, BuildsChildrenInStoredOrderWithTheirProperties)
{
    const auto form = ReadForm(GoodDescription().dump());
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Caption(), "Test form");
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
    EXPECT_EQ(form->FormLeft(), 7);
    EXPECT_EQ(form->FormTop(), 9);
    EXPECT_EQ(form->FormFactor().Width, 1920);
    EXPECT_EQ(form->FormFactor().Height, 1200);
    EXPECT_EQ(form->FormFactor().Devices, std::vector<std::string>{"dkDesktop"});

    struct Expected {
        const char* name;
        const char* className;
    };
    const Expected order[] = {{"Image1", "TImage"}, {"Button1", "TButton"}, {"Label1", "TLabel"}, {"StyleBook1", "TStyleBook"}};
    // The sizes must agree before the loop, which indexes the components by the expected list.
    ASSERT_EQ(form->Components().size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i].name);
        EXPECT_EQ(form->Components()[i]->Name(), order[i].name);
        EXPECT_EQ(form->Components()[i]->ClassName(), order[i].className);
        EXPECT_EQ(form->Components()[i]->Form(), form.get());
    }

    // Published fields point at the components of their names.
    EXPECT_EQ(form->Button1, form->FindComponent("Button1"));
    EXPECT_EQ(form->Label1, form->FindComponent("Label1"));
    // The comparisons above would also hold if field and lookup were both null, and the fields are
    // dereferenced below.
    ASSERT_NE(form->Button1, nullptr);
    ASSERT_NE(form->Label1, nullptr);

    // The rectangle is left, top, right, bottom, so the button is 80 wide and 40 high.
    EXPECT_EQ(form->Button1->BoundsRect(), (Fw::TRectF{10, 100, 90, 140}));
    EXPECT_EQ(form->Button1->Text(), "Go");
    EXPECT_FALSE(form->Button1->DisableFocusEffect());
    EXPECT_EQ(form->Label1->BoundsRect(), (Fw::TRectF{120, 100, 270, 120}));
    EXPECT_EQ(form->Label1->Text(), "Label1");
    EXPECT_EQ(form->Label1->Font().Size, 14.0f);
    // Compared as a whole, so a flag too many fails as well as one missing.
    EXPECT_EQ(form->Label1->StyledSettings(), Fw::ssFamily | Fw::ssFontColor);
    const auto& layout = form->Label1->TextSettings();
    EXPECT_EQ(layout.HorzAlign, Fw::TTextAlign::Leading);
    EXPECT_EQ(layout.VertAlign, Fw::TTextAlign::Center);
    EXPECT_TRUE(layout.WordWrap);

    auto* styleBook = dynamic_cast<Fw::TStyleBook*>(form->FindComponent("StyleBook1"));
    ASSERT_NE(styleBook, nullptr);
    EXPECT_EQ(form->StyleBook(), styleBook);
    // Guards the next comparison, which two null results would also satisfy.
    ASSERT_NE(styleBook->FindStyle("Labelstyle"), nullptr);
    // The two spellings differ in case, so this also shows that a style name is found whatever its
    // case.
    EXPECT_EQ(form->FindStyle("labelstyle"), styleBook->FindStyle("Labelstyle")) << "the style book answers first";
}

TEST(FormReader, BindsHandlersByName)
{
    const auto form = ReadForm(GoodDescription().dump());
    EXPECT_TRUE(form->Calls.empty()) << "reading fires no handler";

    // Reading has only bound the handlers. From here each one is fired once, in the order create,
    // click, paint, which is the order the list of calls is checked in.
    form->DoCreate();
    form->Button1->Click();
    auto* image = dynamic_cast<Fw::TImage*>(form->FindComponent("Image1"));
    ASSERT_NE(image, nullptr);
    // An event that was not bound is empty, and painting would then leave no call to check.
    ASSERT_TRUE(image->OnPaint);
    auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(10, 10);
    // The image's Canvas is the one it is painted on, and only while it paints.
    EXPECT_THROW((void)image->Canvas(), Fw::Exception);
    // The address is taken inside the handler and compared after it, since asking for the canvas
    // outside a paint throws.
    const Fw::TCanvas* canvasInPaint = nullptr;
    form->PaintAction = [&] { canvasInPaint = &image->Canvas(); };
    image->PaintTo(target->Canvas());
    EXPECT_EQ(canvasInPaint, &target->Canvas());
    // The canvas is taken away again when the paint ends, so a handler cannot keep drawing later
    // through the image.
    EXPECT_THROW((void)image->Canvas(), Fw::Exception);

    // Exactly three: the two failed requests for the canvas ran no handler.
    ASSERT_EQ(form->Calls.size(), 3u);
    EXPECT_EQ(form->Calls[0].Handler, "FormCreate");
    EXPECT_EQ(form->Calls[0].Sender, form.get());
    EXPECT_EQ(form->Calls[1].Handler, "Button1Click");
    EXPECT_EQ(form->Calls[1].Sender, form->Button1);
    EXPECT_EQ(form->Calls[2].Handler, "Image1Paint");
    EXPECT_EQ(form->Calls[2].Sender, image);
}

TEST(FormReader, ObjectsTheFormDoesNotPublishAreStillMade)
{
    json description = GoodDescription();
    // The form class has no field called Label2. An object without a field is allowed, whereas a
    // field without an object is an error, as the broken descriptions below show.
    description["children"].push_back({{"name", "Label2"}, {"class", "TLabel"}, {"properties", {{"Text", "Label2"}}}});
    const auto form = ReadForm(description.dump());
    // The four stored children of the good description and the one appended.
    ASSERT_EQ(form->Components().size(), 5u);
    EXPECT_EQ(form->Components().back()->Name(), "Label2");
    auto* label = dynamic_cast<Fw::TLabel*>(form->FindComponent("Label2"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text(), "Label2");
}

TEST(FormReader, BrokenDescriptionsNameTheEntryAndTheFault)
{
    struct Case {
        const char* name;
        // A function rather than a finished text, so that each description is made inside the
        // loop, under the trace of its own case.
        std::function<std::string()> description;
        // Pieces expected in the message: first the path of the faulty entry, then in most cases
        // words for the fault or the offending value.
        std::vector<std::string> mentions;
    };
    // A good description with one change made to it.
    auto with = [](std::function<void(json&)> change) {
        // The change is captured by copy, because the returned function outlives the parameter.
        // Each call starts from a new good description, so a fault cannot carry over to another
        // case.
        return [change] {
            json description = GoodDescription();
            change(description);
            return description.dump();
        };
    };
    // For input that cannot be made by changing a good description, such as JSON that breaks off
    // in the middle.
    auto text = [](std::string raw) { return [raw] { return raw; }; };
    // The path starts with the form's name where that can be used, and otherwise the class
    // TTestForm stands for it. A child without a usable name goes by its index, as in children[0],
    // and a property is added to the path of its owner. The name with a zero byte is built with
    // its length of 7, because a plain literal would end at that byte and give an empty string.
    const Case cases[] = {
        {"malformed JSON", text(R"({"name": "Form1", "class": )"), {"TTestForm", "malformed"}},
        {"not an object", text("[1, 2]"), {"TTestForm", "object"}},
        {"description of another class", with([](json& d) { d["class"] = "TOtherForm"; }), {"Form1", "TOtherForm"}},
        {"unknown class", with([](json& d) { Child(d, "Button1")["class"] = "TBogus"; }),
         {"Form1.Button1", "unknown class", "TBogus"}},
        {"unknown property", with([](json& d) { Child(d, "Button1")["properties"]["Colour"] = 1; }),
         {"Form1.Button1.Colour", "unknown property"}},
        {"unknown form property", with([](json& d) { d["properties"]["Colour"] = 1; }),
         {"Form1.Colour", "unknown property"}},
        {"unknown handler", with([](json& d) { Child(d, "Button1")["properties"]["OnClick"] = "NoSuchMethod"; }),
         {"Form1.Button1.OnClick", "unknown handler", "NoSuchMethod"}},
        {"paint event bound to a notify method",
         with([](json& d) { Child(d, "Image1")["properties"]["OnPaint"] = "Button1Click"; }),
         {"Form1.Image1.OnPaint", "wrong parameters"}},
        {"click event bound to a paint method",
         with([](json& d) { Child(d, "Button1")["properties"]["OnClick"] = "Image1Paint"; }),
         {"Form1.Button1.OnClick", "wrong parameters"}},
        {"event the class does not have", with([](json& d) { Child(d, "Label1")["properties"]["OnClick"] = "Button1Click"; }),
         {"Form1.Label1.OnClick", "unknown event"}},
        {"handler name that is not a text", with([](json& d) { Child(d, "Button1")["properties"]["OnClick"] = 3; }),
         {"Form1.Button1.OnClick"}},
        {"text where a number belongs", with([](json& d) { Child(d, "Button1")["properties"]["Size.Width"] = "wide"; }),
         {"Form1.Button1.Size.Width", "expected a number"}},
        {"number where a text belongs", with([](json& d) { d["properties"]["Caption"] = 5; }),
         {"Form1.Caption", "expected a text"}},
        {"text where a flag belongs", with([](json& d) { Child(d, "Button1")["properties"]["DisableFocusEffect"] = "no"; }),
         {"Form1.Button1.DisableFocusEffect", "true or false"}},
        {"fractional client size", with([](json& d) { d["properties"]["ClientWidth"] = 300.5; }),
         {"Form1.ClientWidth"}},
        {"unknown styled setting",
         with([](json& d) { Child(d, "Label1")["properties"]["StyledSettings"] = json::array({"ssFamily", "ssColour"}); }),
         {"Form1.Label1.StyledSettings", "ssColour"}},
        {"duplicate name", with([](json& d) { Child(d, "Label1")["name"] = "Button1"; }),
         {"Form1.Button1", "twice"}},
        {"child named like the form", with([](json& d) { Child(d, "Image1")["name"] = "Form1"; }), {"Form1", "twice"}},
        {"child without a name", with([](json& d) { Child(d, "Image1").erase("name"); }), {"Form1.children[0]", "name"}},
        {"name that is not an identifier", with([](json& d) { Child(d, "Image1")["name"] = std::string("\0Image1", 7); }),
         {"Form1.children[0]", "letters, digits"}},
        {"form name that is not an identifier", with([](json& d) { d["name"] = "Form 1"; }),
         {"form description of TTestForm", "letters, digits"}},
        {"unknown entry of a child", with([](json& d) { Child(d, "Label1")["children"] = json::array(); }),
         {"Form1.Label1", "children"}},
        {"published field missing", with([](json& d) { RemoveChild(d, "Label1"); }), {"Form1.Label1", "no such object"}},
        {"published field of another class", with([](json& d) { Child(d, "Label1")["class"] = "TButton"; }),
         {"Form1.Label1", "TButton"}},
        {"style book reference to nothing", with([](json& d) { d["properties"]["StyleBook"] = "StyleBook9"; }),
         {"Form1.StyleBook", "StyleBook9"}},
        {"style book reference to another kind of object", with([](json& d) { d["properties"]["StyleBook"] = "Label1"; }),
         {"Form1.StyleBook", "Label1"}},
        {"broken style in the style book",
         with([](json& d) {
             // Goes to the first element of the first style in the book. The message must join
             // both paths: the one to the Resource property on the form and the one to the colour
             // within the style.
             Child(d, "StyleBook1")["properties"]["Resource"]["children"][0]["children"][0]["properties"]["Color"] = "claPurple";
         }),
         {"Form1.StyleBook1.Resource", "TText(text).Color", "claPurple"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The read happens inside the lambda, so that the exception is raised within the check and
        // not before it.
        TestForms::ExpectReadError([&] { (void)ReadForm(c.description()); }, c.mentions);
    }
}

} // namespace
