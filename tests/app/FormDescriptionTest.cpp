#include "AppFixture.h"

#include "core/Exceptions.h"
#include "ui/StyleObject.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using frmMain::TForm1;

class TFormDescriptionTest : public TMainWindowTest {};

TEST_F(TFormDescriptionTest, WindowHasItsStoredSettings)
{
    EXPECT_EQ(Form->Name(), "Form1");
    EXPECT_EQ(Form->Caption(), "Form1");
    EXPECT_EQ(Form->ClientWidth(), 649);
    EXPECT_EQ(Form->ClientHeight(), 589);
    EXPECT_EQ(Form->FormLeft(), 0);
    EXPECT_EQ(Form->FormTop(), 0);
    EXPECT_EQ(Form->FormFactor().Width, 1920);
    EXPECT_EQ(Form->FormFactor().Height, 1200);
    EXPECT_EQ(Form->FormFactor().Devices, std::vector<std::string>{"dkDesktop"});
    EXPECT_EQ(Form->StyleBook(), Form->StyleBook2);
    EXPECT_TRUE(Form->OnCreate);
    EXPECT_TRUE(Form->OnDestroy);
    EXPECT_EQ(Window->Caption, "Form1");
    EXPECT_EQ(Window->ClientWidth, 649);
    EXPECT_EQ(Window->ClientHeight, 589);
}

TEST_F(TFormDescriptionTest, ControlsInStoredOrderWithTheirPlacesAndTexts)
{
    struct Case {
        std::string Name;
        std::string Class;
        Fw::TRectF Bounds;
        std::string Text;
    };
    const std::vector<Case> expected = {
        {"Label2", "TLabel", {144, 528, 144 + 329, 528 + 15}, "Label2"},
        {"Image1", "TImage", {0, 0, 640, 480}, ""},
        {"btnStart", "TButton", {16, 496, 16 + 80, 496 + 49}, "btnStart"},
        {"Label1", "TLabel", {144, 504, 144 + 337, 504 + 15}, "Label1"},
        {"StyleBook2", "TStyleBook", {}, ""},
    };
    const auto& components = Form->Components();
    ASSERT_EQ(components.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Case& c = expected[i];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(components[i]->Name(), c.Name);
        EXPECT_EQ(components[i]->ClassName(), c.Class);
        if (const auto* control = dynamic_cast<const Fw::TControl*>(components[i].get())) {
            EXPECT_EQ(control->BoundsRect(), c.Bounds);
        }
        if (const auto* label = dynamic_cast<const Fw::TLabel*>(components[i].get())) {
            EXPECT_EQ(label->Text(), c.Text);
        }
        if (const auto* button = dynamic_cast<const Fw::TButton*>(components[i].get())) {
            EXPECT_EQ(button->Text(), c.Text);
        }
    }
    EXPECT_EQ(Form->Image1, components[1].get());
    EXPECT_EQ(Form->btnStart, components[2].get());
    EXPECT_EQ(Form->Label1, components[3].get());
    EXPECT_EQ(Form->Label2, components[0].get());
    EXPECT_TRUE(Form->Image1->OnPaint);
    EXPECT_TRUE(Form->btnStart->OnClick);
    EXPECT_FALSE(Form->btnStart->DisableFocusEffect());
}

TEST_F(TFormDescriptionTest, LabelsAreBlackFourteenPixelsLeftCentredAndWrapping)
{
    for (const Fw::TLabel* label : {Form->Label1, Form->Label2}) {
        SCOPED_TRACE(label->Name());
        EXPECT_EQ(label->StyledSettings(), Fw::ssFamily | Fw::ssFontColor);
        EXPECT_EQ(label->ResultingFontColor(), Fw::TAlphaColors::Black);
        EXPECT_EQ(label->ResultingFont().Size, 14.0f);
        EXPECT_EQ(label->ResultingFont().Style, Fw::TFontStyle::Regular);
        EXPECT_EQ(label->TextSettings().HorzAlign, Fw::TTextAlign::Leading);
        EXPECT_EQ(label->TextSettings().VertAlign, Fw::TTextAlign::Center);
        EXPECT_TRUE(label->TextSettings().WordWrap);
    }
    // The colour comes from the window's style book, not from the built-in label style.
    const Fw::TStyleObject* builtIn = Fw::DefaultStyles().FindStyleResource("labelstyle");
    ASSERT_NE(builtIn, nullptr);
    EXPECT_NE(builtIn->FindStyleResource("text")->Color("Color", 0), Fw::TAlphaColors::Black);
    const Fw::TStyleObject* booked = Form->StyleBook2->FindStyle("labelSTYLE");
    ASSERT_NE(booked, nullptr);
    const Fw::TStyleObject* text = booked->FindStyleResource("text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ClassName, "TText");
    EXPECT_EQ(text->Text("Align"), "alClient");
    EXPECT_EQ(std::get<bool>(text->Properties.at("Locked")), true);
    EXPECT_EQ(std::get<bool>(text->Properties.at("HitTest")), false);
}

TEST_F(TFormDescriptionTest, WorkBitmapLivesFromCreateToDestroy)
{
    ASSERT_NE(Form->FBmp, nullptr);
    EXPECT_EQ(Form->FBmp->Width(), frmMain::BMP_WIDTH);
    EXPECT_EQ(Form->FBmp->Height(), frmMain::BMP_HEIGHT);
    EXPECT_EQ(Form->FBmp->PixelFormat(), Fw::TPixelFormat::pfA8R8G8B8);

    Form->FormDestroy(Form);
    EXPECT_EQ(Form->FBmp, nullptr);
    Form->FormCreate(Form);
}

// The real window's class with an altered description.
class TAlteredForm1 : public TForm1 {
public:
    explicit TAlteredForm1(std::string description) : FDescription(std::move(description)) {}
    std::string_view Description() const override { return FDescription; }

private:
    std::string FDescription;
};

TEST(FormDescriptionFaults, EachFaultNamesItsEntry)
{
    using json = nlohmann::json;
    const json original = json::parse(frmMain::FORM_DESCRIPTION);
    auto child = [](json& d, const char* name) -> json& {
        for (auto& c : d["children"])
            if (c["name"] == name)
                return c;
        throw std::logic_error("no child");
    };
    struct Case {
        const char* Name;
        std::function<std::string(json)> Alter;
        std::vector<std::string> MessageHas;
    };
    const std::vector<Case> cases = {
        {"malformed text", [](json d) { return d.dump().substr(0, 100); }, {"form description of TForm1", "malformed"}},
        {"unknown class", [&](json d) { child(d, "Label1")["class"] = "TEdit"; return d.dump(); },
         {"Form1.Label1", "unknown class \"TEdit\""}},
        {"unknown property", [&](json d) { child(d, "btnStart")["properties"]["Colour"] = 1; return d.dump(); },
         {"Form1.btnStart.Colour", "unknown property"}},
        {"unknown handler", [&](json d) { child(d, "btnStart")["properties"]["OnClick"] = "btnStopClick"; return d.dump(); },
         {"Form1.btnStart.OnClick", "btnStopClick"}},
        {"handler of the wrong kind", [&](json d) { child(d, "Image1")["properties"]["OnPaint"] = "btnStartClick"; return d.dump(); },
         {"Form1.Image1.OnPaint", "wrong parameters"}},
        {"value of the wrong kind", [&](json d) { child(d, "Label2")["properties"]["Font.Size"] = "big"; return d.dump(); },
         {"Form1.Label2.Font.Size", "expected a number"}},
        {"missing control", [](json d) {
             auto& c = d["children"];
             c.erase(std::remove_if(c.begin(), c.end(), [](const json& x) { return x["name"] == "Image1"; }), c.end());
             return d.dump(); },
         {"Form1.Image1", "no such object"}},
        {"control of another class", [&](json d) { child(d, "Label1")["class"] = "TButton"; child(d, "Label1")["properties"].erase("StyledSettings"); child(d, "Label1")["properties"].erase("Font.Size"); return d.dump(); },
         {"Form1.Label1", "TButton"}},
        {"missing style book", [](json d) { d["properties"]["StyleBook"] = "StyleBook1"; return d.dump(); },
         {"Form1.StyleBook", "StyleBook1"}},
        {"broken style", [&](json d) { child(d, "StyleBook2")["properties"]["Resource"]["children"][0]["class"] = "TCircle"; return d.dump(); },
         {"Form1.StyleBook2.Resource", "TCircle"}},
        {"form of another class", [](json d) { d["class"] = "TForm2"; return d.dump(); }, {"Form1", "TForm2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAlteredForm1 form(c.Alter(original));
        try {
            form.ReadDescription();
            ADD_FAILURE() << "no error";
        } catch (const Fw::EReadError& e) {
            for (const auto& part : c.MessageHas)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

} // namespace
