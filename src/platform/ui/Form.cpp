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

int AsClientSize(const TPropertyValue& value)
{
    const int size = AsInteger(value);
    if (size < 1 || size > 16384)
        throw EReadError("expected a size from 1 to 16384");
    return size;
}

} // namespace

TForm::TForm() : FMouse(*this) {}
TForm::~TForm() = default;

void TForm::ReadDescription()
{
    TFormReader::Read(*this, Description());
}

void TForm::SetCaption(std::string caption)
{
    const std::string old = std::exchange(FCaption, std::move(caption));
    if (FHost)
        FHost->SetCaption(FCaption);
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
    if (const TContrastPalette contrast = ContrastPalette(); contrast.Active)
        return contrast.Window;
    const TStyleObject* style = FindStyle(BACKGROUND_STYLE);
    return style != nullptr ? style->Color("Fill.Color", TAlphaColors::White) : TAlphaColors::White;
}

TContrastPalette TForm::ContrastPalette() const
{
    return FHost ? FHost->ContrastPalette() : TContrastPalette{};
}

void TForm::SetFocused(TControl* control)
{
    if (control == FFocused || (control != nullptr && !control->CanFocus()))
        return;
    FFocused = control;
    FAccessibility.FocusChanged(control);
    Invalidate();
}

void TForm::SetHovered(TControl* control)
{
    if (control == FHovered)
        return;
    FHovered = control;
    Invalidate();
}

TControl* TForm::ControlAt(TPointF point) const
{
    for (auto it = FComponents.rbegin(); it != FComponents.rend(); ++it) {
        auto* control = dynamic_cast<TControl*>(it->get());
        if (control != nullptr && control->Visible() && control->HitTest()
            && control->BoundsRect().Contains(point))
            return control;
    }
    return nullptr;
}

void TForm::Invalidate()
{
    if (FHost)
        FHost->Invalidate();
}

void TForm::ReportErrors(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EMessageBoxError&) {
        throw;
    } catch (const std::exception& e) {
        if (FApplication == nullptr)
            throw;
        FApplication->ShowException(e);
    }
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
    ReportErrors(handler);
    if (FHost)
        FHost->DiscardPendingInput();
}

const TMethod* TForm::FindMethod(std::string_view name) const
{
    for (const auto& method : FMethods)
        if (method.Name == name)
            return &method.Method;
    return nullptr;
}

void TForm::PublishMethod(std::string name, TMethod method)
{
    FMethods.push_back({std::move(name), std::move(method)});
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::Show(IBackend& backend, IWindowHost* owner)
{
    FTextMeasurer = &backend.TextMeasurer();
    FHost = backend.CreateWindow({FCaption, FClientWidth, FClientHeight, FLeft, FTop, std::string(ClassName()),
                                  FApplication != nullptr ? FApplication->Icon : TWindowIcon{}, owner},
                                 *this);
    if (FFocused == nullptr)
        for (const auto& component : FComponents)
            if (auto* control = dynamic_cast<TControl*>(component.get());
                control != nullptr && control->Visible() && control->CanFocus()) {
                FFocused = control;
                break;
            }
    FHost->Show();
}

void TForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
    FHost.reset();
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
    if (!FStyleBookName.empty()) {
        FStyleBook = dynamic_cast<TStyleBook*>(FindComponent(FStyleBookName));
        if (FStyleBook == nullptr)
            throw EReadError(Name() + ".StyleBook: there is no style book named \"" + FStyleBookName + "\"");
    }
    for (const auto& field : FFields) {
        TComponent* component = FindComponent(field.Name);
        if (component == nullptr)
            throw EReadError(Name() + "." + field.Name + ": the form declares it but the description has no such object");
        if (!field.Bind(component))
            throw EReadError(Name() + "." + field.Name + ": the description makes it a "
                             + std::string(component->ClassName()) + ", which the form's field cannot hold");
    }
    for (const auto& component : FComponents)
        component->Loaded();
}

void TForm::Paint(TCanvas& canvas, float width, float height)
{
    canvas.FillRect({0, 0, width, height}, BackgroundColor());
    std::exception_ptr failure;
    for (const auto& component : FComponents) {
        auto* control = dynamic_cast<TControl*>(component.get());
        if (control == nullptr || !control->Visible())
            continue;
        TCanvasSaveState state(canvas);
        canvas.Translate(control->Left(), control->Top());
        // The other controls are still painted.
        try {
            control->PaintTo(canvas);
        } catch (const std::exception&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure && !FPaintFailing)
        FPaintError = failure;
    FPaintFailing = failure != nullptr;
}

void TForm::Presented()
{
    if (FPaintError)
        ReportErrors([error = std::exchange(FPaintError, nullptr)] { std::rethrow_exception(error); });
}

void TForm::MouseEvent(const TMouseEvent& event)
{
    if (FInputBlocked && event.Kind != TMouseEvent::TKind::Leave)
        return;
    ReportErrors([&] { FMouse.Route(event); });
}

void TForm::KeyDown(const TKeyEvent& event)
{
    if (FInputBlocked)
        return;
    ReportErrors([&] {
        if (FFocused != nullptr)
            FFocused->KeyDown(event);
    });
}

void TForm::FocusLost()
{
    Invalidate();
}

void TForm::CloseRequest()
{
    if (FApplication != nullptr && !FInputBlocked)
        FApplication->Terminate();
}

} // namespace Fw
