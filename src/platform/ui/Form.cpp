/*
 * Keeps the settings and components that a stored description gives a form, and carries the form
 * through its window's life. SetProperty and SetEvent take the entries one by one; Loaded then
 * resolves the names among them, when the component meant is there to be found. Show hands the
 * collected settings to the window, and until then Host() is null and calls to the window are
 * skipped.
 */
#include "ui/Form.h"

#include "core/Exceptions.h"
#include "ui/Application.h"
#include "ui/FormReader.h"
#include "ui/StyleBook.h"
#include "ui/StyleNames.h"
#include "ui/StyleObject.h"

#include <utility>

namespace Fw {

namespace {

// Both ends are allowed: 1 and 16384 pass, 0 and 16385 raise EReadError.
int AsClientSize(const TPropertyValue& value)
{
    const int size = AsInteger(value);
    if (size < 1 || size > 16384)
        throw EReadError("expected a size from 1 to 16384");
    return size;
}

TFormBorderStyle ReadBorderStyle(const std::string& name)
{
    if (name == "bsSizeable")
        return TFormBorderStyle::bsSizeable;
    if (name == "bsDialog")
        return TFormBorderStyle::bsDialog;
    throw EReadError("unknown border style \"" + name + "\" (expected bsSizeable or bsDialog)");
}

} // namespace

TForm::TForm() = default;
TForm::~TForm() = default;

void TForm::ReadDescription()
{
    TFormReader::Read(*this, Description());
}

void TForm::SetCaption(std::string caption)
{
    // The window is given even an unchanged caption, but assistive technology hears only of a real
    // change. FCaption is replaced first because NameChanged describes the form by its current
    // caption.
    const std::string old = std::exchange(FCaption, std::move(caption));
    if (IWindowHost* host = Host())
        host->SetCaption(FCaption);
    if (FCaption != old)
        FAccessibility.NameChanged(*this, old);
}

TComponent* TForm::FindComponent(std::string_view name) const
{
    for (const auto& component : FComponents)
        if (component->Name() == name)
            return component.get();
    return nullptr;
}

// Components are only appended: position plus one is a component's accessibility node id, so
// inserting or reordering would give existing controls other ids.
void TForm::AddComponent(std::unique_ptr<TComponent> component)
{
    component->SetForm(this);
    FComponents.push_back(std::move(component));
}

const TStyleObject* TForm::FindStyle(std::string_view name) const
{
    if (FStyleBook != nullptr)
        if (const TStyleObject* style = FStyleBook->FindStyle(name))
            return style;
    return DefaultStyles().FindStyleResource(name);
}

TAlphaColor TForm::BackgroundColor() const
{
    // High contrast wins over the style, which is then not even looked up.
    if (const TContrastPalette contrast = ContrastPalette(); contrast.Active)
        return contrast.Window;
    const TStyleObject* style = FindStyle(BACKGROUND_STYLE);
    return style != nullptr ? style->Color("Fill.Color", TAlphaColors::White) : TAlphaColors::White;
}

TContrastPalette TForm::ContrastPalette() const
{
    const IWindowHost* host = Host();
    return host != nullptr ? host->ContrastPalette() : TContrastPalette{};
}

void TForm::RunReporting(const std::function<void()>& action)
{
    if (FApplication == nullptr)
        action();
    else
        FApplication->Errors().Guard(action);
}

void TForm::RunHandler(const std::function<void()>& handler)
{
    // A handler that runs another (a click raised by code in a click) keeps the form busy until
    // the outer one ends.
    const bool outer = !FBusy;
    if (outer) {
        FBusy = true;
        FAccessibility.BusyChanged(true);
    }
    // A destructor ends the busy state, so it ends even when an error leaves RunReporting, as it
    // can without an application. It runs after the pending input is discarded below, and clears
    // FBusy before the notice, so that the form already describes itself as idle when the notice
    // goes out.
    struct TEndBusy {
        TForm& Form;
        bool Outer;
        ~TEndBusy()
        {
            if (Outer) {
                Form.FBusy = false;
                Form.FAccessibility.BusyChanged(false);
            }
        }
    } endBusy{*this, outer};
    RunReporting(handler);
    if (IWindowHost* host = Host())
        host->DiscardPendingInput();
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::Show(IBackend& backend, IWindowHost* owner)
{
    FTextMeasurer = &backend.TextMeasurer();
    FInput.FocusFirst();
    FWindow.Show(backend, {FCaption, FClientWidth, FClientHeight, FLeft, FTop, std::string(ClassName()),
                           FApplication != nullptr ? FApplication->Icon : TWindowIcon{}, owner,
                           FBorderStyle == TFormBorderStyle::bsDialog});
}

void TForm::DoDestroy()
{
    // The handler runs before the window goes, so it can still reach Host().
    if (OnDestroy)
        OnDestroy(this);
    FWindow.Destroy();
}

void TForm::CloseRequest()
{
    if (FApplication != nullptr)
        FApplication->Terminate();
}

void TForm::SetProperty(std::string_view name, const TPropertyValue& value)
{
    if (name == "Caption")
        SetCaption(AsText(value));
    else if (name == "ClientWidth")
        FClientWidth = AsClientSize(value);
    else if (name == "ClientHeight")
        FClientHeight = AsClientSize(value);
    else if (name == "Left")
        FLeft = AsInteger(value);
    else if (name == "Top")
        FTop = AsInteger(value);
    else if (name == "BorderStyle")
        FBorderStyle = ReadBorderStyle(AsText(value));
    else if (name == "StyleBook")
        FStyleBookName = AsText(value);
    else if (name == "FormFactor.Width")
        FFormFactor.Width = AsInteger(value);
    else if (name == "FormFactor.Height")
        FFormFactor.Height = AsInteger(value);
    else if (name == "FormFactor.Devices")
        FFormFactor.Devices = AsSet(value);
    else
        TComponent::SetProperty(name, value);
}

void TForm::SetEvent(std::string_view name, const TMethod& method)
{
    if (name == "OnCreate")
        OnCreate = EventOf<TNotifyEvent>(method, name);
    else if (name == "OnDestroy")
        OnDestroy = EventOf<TNotifyEvent>(method, name);
    else
        TComponent::SetEvent(name, method);
}

void TForm::Loaded()
{
    // The style book is resolved first, so FindStyle already consults it when the components' own
    // Loaded runs. A component of that name but another class fails the cast and raises the same
    // error as a missing one.
    if (!FStyleBookName.empty()) {
        FStyleBook = dynamic_cast<TStyleBook*>(FindComponent(FStyleBookName));
        if (FStyleBook == nullptr)
            throw EReadError(Name() + ".StyleBook: there is no style book named \"" + FStyleBookName + "\"");
    }
    FBinding.BindFields(*this);
    for (const auto& component : FComponents)
        component->Loaded();
}

} // namespace Fw
