/*
 * Builds the form used by the form tests, the JSON description it is read from, and an application
 * that shows it without a real display. The handlers record each call in the form's list, so a
 * test can see what was called and by which sender. The names published in the constructor are the
 * ones GoodDescription refers to, so the two must change together. TShownForm passes its
 * description through a static string, because the application makes its form without arguments.
 */
#include "ui/TestForm.h"

#include "ui/StyleTexts.h"

namespace TestForms {

TTestForm::TTestForm(std::string description) : FDescription(std::move(description))
{
    PublishField("Button1", Button1);
    PublishField("Label1", Label1);
    // The call is noted before the action runs, so it stays on record even when the action throws.
    // The handler captures `this` and may run only while the form exists.
    PublishMethod("Button1Click", Fw::TNotifyEvent([this](Fw::TObject* sender) {
                      Calls.push_back({"Button1Click", sender});
                      if (ClickAction)
                          ClickAction();
                  }));
    PublishMethod("FormCreate", Fw::TNotifyEvent([this](Fw::TObject* sender) {
                      Calls.push_back({"FormCreate", sender});
                  }));
    PublishMethod("Image1Paint", Fw::TPaintEvent([this](Fw::TObject* sender, Fw::TCanvas&, const Fw::TRectF&) {
                      Calls.push_back({"Image1Paint", sender});
                      if (PaintAction)
                          PaintAction();
                  }));
}

nlohmann::json GoodDescription()
{
    using nlohmann::json;
    // In nlohmann::json a braced list becomes an object if each entry is a pair led by a string,
    // and otherwise an array; `json::array` fixes the choice where a list is meant.
    return {
        {"name", "Form1"},
        {"class", "TTestForm"},
        {"properties",
         {{"Caption", "Test form"}, {"ClientWidth", 300}, {"ClientHeight", 200}, {"Left", 7}, {"Top", 9},
          {"FormFactor.Width", 1920}, {"FormFactor.Height", 1200}, {"FormFactor.Devices", json::array({"dkDesktop"})},
          {"StyleBook", "StyleBook1"}, {"OnCreate", "FormCreate"}}},
        {"children",
         json::array({
             {{"name", "Image1"},
              {"class", "TImage"},
              {"properties",
               {{"Position.X", 0.0}, {"Position.Y", 0.0}, {"Size.Width", 100.0}, {"Size.Height", 80.0},
                {"OnPaint", "Image1Paint"}}}},
             {{"name", "Button1"},
              {"class", "TButton"},
              {"properties",
               {{"Position.X", 10.0}, {"Position.Y", 100.0}, {"Size.Width", 80.0}, {"Size.Height", 40.0},
                {"Text", "Go"}, {"OnClick", "Button1Click"}}}},
             {{"name", "Label1"},
              {"class", "TLabel"},
              {"properties",
               {{"Position.X", 120.0}, {"Position.Y", 100.0}, {"Size.Width", 150.0}, {"Size.Height", 20.0},
                {"Font.Size", 14.0}, {"StyledSettings", json::array({"ssFamily", "ssFontColor"})}, {"Text", "Label1"}}}},
             {{"name", "StyleBook1"},
              {"class", "TStyleBook"},
              {"properties", {{"Resource", json::parse(TestStyles::LABEL_STYLE_TREE)}}}},
         })},
    };
}

namespace {

// The application makes its forms with their default constructor; this one reads the
// description that the test set up last.
std::string& NextDescription()
{
    // One string shared by every TShownForm, created on first use and kept until the next one
    // overwrites it.
    static std::string description;
    return description;
}

} // namespace

class TShownForm::TMadeTestForm : public TTestForm {
public:
    // The form takes its own copy of the text, so a later change of the shared string doesn't
    // reach it.
    TMadeTestForm() : TTestForm(NextDescription()) {}
};

TShownForm::TShownForm(const nlohmann::json& description)
{
    auto backend = Fw::CreateHeadlessBackend();
    // Taken before the move below, which hands ownership to the application and empties `backend`.
    Backend = backend.get();
    App.UseBackend(std::move(backend));
    // Must be set before the application constructs the form, whose constructor reads it.
    NextDescription() = description.dump();
    App.CreateForm(FMade);
    App.CreateForms();
    App.ShowMainForm();
    // Copied only now, once the application has made the form and filled in FMade.
    Form = FMade;
    Window = Backend->LastWindow();
}

TShownForm::~TShownForm()
{
    // This body runs before any member is destroyed, so FMade, which would go before App, still
    // exists while the forms are taken down.
    App.DestroyForms();
}

} // namespace TestForms
