/*
 * Checks that the form built from its real description matches what the program's code relies on,
 * and that a damaged description is refused with a useful message. The first tests inspect the
 * form that the fixture has already created and shown. The fault test works without a backend or
 * window: it alters the parsed JSON, hands the text to a form subclass and calls ReadDescription
 * itself, expecting an EReadError that names the faulty entry.
 */
#include "AppFixture.h"

#include "core/Exceptions.h"
#include "support/Description.h"
#include "ui/StyleObject.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using frmMain::TForm1;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class TFormDescriptionTest : public TMainWindowTest {};

// Where the controls are and how large the window is, the end-to-end tests and the display tests
// see on the screen; here, what the program's code relies on: its fields are the described
// controls, its handlers are bound, and the result lines look as the window's style book says.
TEST_F(TFormDescriptionTest, FieldsAreTheDescribedControlsAndHandlersAreBound)
{
    struct Field {
        const char* Name;
        // The common base class lets fields of different control classes share one table.
        const Fw::TComponent* Published;
    };
    const Field fields[] = {{"Image1", Form->Image1}, {"btnStart", Form->btnStart}, {"Label1", Form->Label1},
                            {"Label2", Form->Label2}, {"StyleBook2", Form->StyleBook2}};
    for (const auto& field : fields) {
        SCOPED_TRACE(field.Name);
        // A null field stops the test here, so it cannot pass below by equalling a failed lookup.
        ASSERT_NE(field.Published, nullptr);
        EXPECT_EQ(field.Published, Form->FindComponent(field.Name));
    }
    EXPECT_EQ(Form->StyleBook(), Form->StyleBook2);
    // These four checks show only that some handler is bound, not which one.
    EXPECT_TRUE(Form->OnCreate);
    EXPECT_TRUE(Form->OnDestroy);
    EXPECT_TRUE(Form->Image1->OnPaint);
    EXPECT_TRUE(Form->btnStart->OnClick);
    EXPECT_FALSE(Form->btnStart->DisableFocusEffect()) << "the button shows that it has the focus";
    // The window the form shows is the form's.
    EXPECT_EQ(Window->Caption, Form->Caption());
    // Compared with the form's own values rather than fixed numbers, so a resized description
    // needs no change here.
    EXPECT_EQ(Window->ClientWidth, Form->ClientWidth());
    EXPECT_EQ(Window->ClientHeight, Form->ClientHeight());
}

TEST_F(TFormDescriptionTest, ResultLinesAreBlackFourteenPixelsLeftCentredAndWrapping)
{
    for (const Fw::TLabel* label : {Form->Label1, Form->Label2}) {
        SCOPED_TRACE(label->Name());
        EXPECT_EQ(label->ResultingFontColor(), Fw::TAlphaColors::Black);
        // Exact comparison is sound because 14 has an exact float representation.
        EXPECT_EQ(label->ResultingFont().Size, 14.0f);
        EXPECT_EQ(label->ResultingFont().Style, Fw::TFontStyle::Regular);
        EXPECT_EQ(label->TextSettings().HorzAlign, Fw::TTextAlign::Leading);
        EXPECT_EQ(label->TextSettings().VertAlign, Fw::TTextAlign::Center);
        EXPECT_TRUE(label->TextSettings().WordWrap);
    }
    // The black comes from the window's style book: the built-in label style has another colour.
    const Fw::TStyleObject* builtIn = Fw::DefaultStyles().FindStyleResource("labelstyle");
    ASSERT_NE(builtIn, nullptr);
    // Without this difference, the check for black above would pass even if the window's style
    // book were ignored.
    EXPECT_NE(builtIn->FindStyleResource("text")->Color("Color", 0), Fw::TAlphaColors::Black);
}

TEST_F(TFormDescriptionTest, WorkBitmapLivesFromCreateToDestroy)
{
    ASSERT_NE(Form->FBmp, nullptr);
    EXPECT_EQ(Form->FBmp->Width(), frmMain::BMP_WIDTH);
    EXPECT_EQ(Form->FBmp->Height(), frmMain::BMP_HEIGHT);
    EXPECT_EQ(Form->FBmp->PixelFormat(), Fw::TPixelFormat::pfA8R8G8B8);

    // The handler is called directly, while the form lives on, so that FBmp can be inspected after
    // it has been released.
    Form->FormDestroy(Form);
    EXPECT_EQ(Form->FBmp, nullptr);
    // Puts a bitmap back, so that TearDown destroys the form in the state SetUp left it in.
    Form->FormCreate(Form);
}

// The real window's class with an altered description.
class TAlteredForm1 : public TForm1 {
public:
    explicit TAlteredForm1(std::string description) : FDescription(std::move(description)) {}
    // The view points into FDescription, so it holds only while this form lives. The test calls
    // ReadDescription after construction, when the override and its text are both in place.
    std::string_view Description() const override { return FDescription; }

private:
    std::string FDescription;
};

TEST(FormDescriptionFaults, EachFaultNamesItsEntry)
{
    using json = nlohmann::json;
    using TestDescriptions::Child;
    const json original = json::parse(frmMain::FORM_DESCRIPTION);
    struct Case {
        const char* Name;
        // Takes the JSON by value, so each case damages its own copy and the original stays intact
        // for the next. It returns text, not JSON, because the malformed case could not be
        // expressed as a tree.
        std::function<std::string(json)> Alter;
        std::vector<std::string> MessageHas;
    };
    // Each case breaks one thing and lists the parts its message must contain, usually the path of
    // the entry first: a property Colour added to btnStart must be reported as
    // Form1.btnStart.Colour. The case that turns Label1 into a TButton also erases two of its
    // properties, so that the class itself is what gets reported and not a property.
    const std::vector<Case> cases = {
        {"malformed text", [](json d) { return d.dump().substr(0, 100); }, {"form description of TForm1", "malformed"}},
        {"unknown class", [](json d) { Child(d, "Label1")["class"] = "TEdit"; return d.dump(); },
         {"Form1.Label1", "unknown class \"TEdit\""}},
        {"unknown property", [](json d) { Child(d, "btnStart")["properties"]["Colour"] = 1; return d.dump(); },
         {"Form1.btnStart.Colour", "unknown property"}},
        {"unknown handler", [](json d) { Child(d, "btnStart")["properties"]["OnClick"] = "btnStopClick"; return d.dump(); },
         {"Form1.btnStart.OnClick", "btnStopClick"}},
        {"handler of the wrong kind", [](json d) { Child(d, "Image1")["properties"]["OnPaint"] = "btnStartClick"; return d.dump(); },
         {"Form1.Image1.OnPaint", "wrong parameters"}},
        {"value of the wrong kind", [](json d) { Child(d, "Label2")["properties"]["Font.Size"] = "big"; return d.dump(); },
         {"Form1.Label2.Font.Size", "expected a number"}},
        {"missing control", [](json d) { TestDescriptions::RemoveChild(d, "Image1"); return d.dump(); },
         {"Form1.Image1", "no such object"}},
        {"control of another class", [](json d) { Child(d, "Label1")["class"] = "TButton"; Child(d, "Label1")["properties"].erase("StyledSettings"); Child(d, "Label1")["properties"].erase("Font.Size"); return d.dump(); },
         {"Form1.Label1", "TButton"}},
        {"missing style book", [](json d) { d["properties"]["StyleBook"] = "StyleBook1"; return d.dump(); },
         {"Form1.StyleBook", "StyleBook1"}},
        {"broken style", [](json d) { Child(d, "StyleBook2")["properties"]["Resource"]["children"][0]["class"] = "TCircle"; return d.dump(); },
         {"Form1.StyleBook2.Resource", "TCircle"}},
        {"form of another class", [](json d) { d["class"] = "TForm2"; return d.dump(); }, {"Form1", "TForm2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh form for each case, so nothing read before one fault carries over to the next.
        TAlteredForm1 form(c.Alter(original));
        try {
            form.ReadDescription();
            // Reached only when ReadDescription returns normally, which means the fault went
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Fw::EReadError& e) {
            // Parts are sought as substrings in any order, so the wording around them may change
            // freely. An exception of an unrelated type is not caught here and would end the test
            // before the remaining cases.
            for (const auto& part : c.MessageHas)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

} // namespace
