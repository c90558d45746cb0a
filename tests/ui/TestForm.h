#pragma once

// A small form class for the form reader and control tests, and a window for it on the headless
// backend.

#include "backends/HeadlessPlatform.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Image.h"
#include "ui/Label.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestForms {

// One handler call as the form saw it.
struct TCall {
    std::string Handler;
    Fw::TObject* Sender = nullptr;
};

// Publishes the fields Button1 (TButton) and Label1 (TLabel), the notify handlers Button1Click
// and FormCreate, and the paint handler Image1Paint.
class TTestForm : public Fw::TForm {
public:
    explicit TTestForm(std::string description);

    [[nodiscard]] std::string_view ClassName() const override { return "TTestForm"; }
    [[nodiscard]] std::string_view Description() const override { return FDescription; }

    Fw::TButton* Button1 = nullptr;
    Fw::TLabel* Label1 = nullptr;

    std::vector<TCall> Calls;
    // Run inside Button1Click and Image1Paint, after the call is noted (for example, to raise).
    std::function<void()> ClickAction;
    std::function<void()> PaintAction;

private:
    std::string FDescription;
};

// A description that TTestForm reads without fault: Image1, Button1, Label1 and StyleBook1, in
// that order, with the window's label style in the style book.
[[nodiscard]] nlohmann::json GoodDescription();

// A TTestForm made by an application of its own from `description`, the way a program has its
// main form made, and shown on a headless backend. Destroying it destroys the form.
struct TShownForm {
    explicit TShownForm(const nlohmann::json& description);
    ~TShownForm();
    TShownForm(const TShownForm&) = delete;
    TShownForm& operator=(const TShownForm&) = delete;

    Fw::TApplication App;
    Fw::THeadlessBackend* Backend = nullptr;
    TTestForm* Form = nullptr;  // owned by App
    Fw::THeadlessWindow* Window = nullptr;

private:
    class TMadeTestForm;
    TMadeTestForm* FMade = nullptr;  // the application's reference to its form
};

} // namespace TestForms
