#pragma once

#include "seam/Backend.h"
#include "ui/Control.h"
#include "ui/FormAccessibility.h"
#include "ui/MouseRouter.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Fw {

class TApplication;
class TStyleBook;
class TStyleObject;

// Design-time form-factor settings; kept as read, with no effect at run time.
struct TFormFactor {
    int Width = 0;
    int Height = 0;
    std::vector<std::string> Devices;
};

// A top-level window built from a stored form description. The form owns the components that
// the description creates, in stored order; a derived class publishes the fields and methods
// that the description refers to by name. It receives its window's events.
class TForm : public TComponent, public IWindowEvents, private IMouseSite {
public:
    TForm();
    ~TForm() override;

    // The stored form description of the class (JSON text embedded in the executable).
    [[nodiscard]] virtual std::string_view Description() const = 0;

    // Builds the components from Description() and binds the published fields and methods.
    // Raises EReadError naming the entry on any fault.
    void ReadDescription();

    [[nodiscard]] const std::string& Caption() const { return FCaption; }
    void SetCaption(std::string caption);
    [[nodiscard]] int ClientWidth() const { return FClientWidth; }
    [[nodiscard]] int ClientHeight() const { return FClientHeight; }
    [[nodiscard]] int FormLeft() const { return FLeft; }
    [[nodiscard]] int FormTop() const { return FTop; }
    [[nodiscard]] TStyleBook* StyleBook() const { return FStyleBook; }
    [[nodiscard]] const TFormFactor& FormFactor() const { return FFormFactor; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    // Components in stored order, and lookup by name (nullptr if there is none).
    [[nodiscard]] const std::vector<std::unique_ptr<TComponent>>& Components() const { return FComponents; }
    [[nodiscard]] TComponent* FindComponent(std::string_view name) const;
    void AddComponent(std::unique_ptr<TComponent> component);

    // The style for a control's lookup name: from the form's style book first, then from the
    // framework's built-in styles; nullptr if neither has it.
    [[nodiscard]] const TStyleObject* FindStyle(std::string_view name) const;
    // The colour the form fills its client area with.
    [[nodiscard]] TAlphaColor BackgroundColor() const;
    // The system's high-contrast colours that the form and its controls draw with in place of
    // their styles' while it is on; inactive before the window is made.
    [[nodiscard]] TContrastPalette ContrastPalette() const;

    [[nodiscard]] TControl* Focused() const { return FFocused; }
    void SetFocused(TControl* control) override;
    [[nodiscard]] TControl* Hovered() const { return FHovered; }
    // The topmost visible control that takes the mouse at `point` (client coordinates).
    [[nodiscard]] TControl* ControlAt(TPointF point) const override;

    // Marks the window for repainting.
    void Invalidate();
    // Runs an event handler: an error it raises goes to the application's default reporting and
    // the window carries on; input that queued up meanwhile is discarded afterwards. The form is
    // busy while it runs.
    void RunHandler(const std::function<void()>& handler);
    [[nodiscard]] bool Busy() const { return FBusy; }
    // While blocked (a modal box of the application stands over it) the form drops clicks, keys
    // and close requests; the pointer leaving it still ends hover.
    void SetInputBlocked(bool blocked) { FInputBlocked = blocked; }
    [[nodiscard]] bool InputBlocked() const { return FInputBlocked; }

    // The form's controls for assistive technology, and where its controls report their changes.
    [[nodiscard]] TFormAccessibility& Accessibility() { return FAccessibility; }

    // The method that the description binds by `name`; nullptr if the form publishes none.
    [[nodiscard]] const TMethod* FindMethod(std::string_view name) const;

    // Window life, driven by the application.
    void SetApplication(TApplication* application) { FApplication = application; }
    void DoCreate();
    // Makes the form's window on `backend`, standing over `owner` if there is one, and shows it.
    void Show(IBackend& backend, IWindowHost* owner = nullptr);
    void DoDestroy();
    [[nodiscard]] IWindowHost* Host() const { return FHost.get(); }
    // How the backend the window is on measures text; nullptr before the window is made.
    [[nodiscard]] const ITextMeasurer* TextMeasurer() const { return FTextMeasurer; }

    void SetProperty(std::string_view name, const TPropertyValue& value) override;
    void SetEvent(std::string_view name, const TMethod& method) override;
    void Loaded() override;

    // IWindowEvents
    void Paint(TCanvas& canvas, float width, float height) override;
    void Presented() override;
    void MouseEvent(const TMouseEvent& event) override;
    void KeyDown(const TKeyEvent& event) override;
    void FocusLost() override;
    void CloseRequest() override;
    [[nodiscard]] IAccessibleTree* AccessibleTree() override { return &FAccessibility; }

protected:
    // Names a field for the description to fill with the component of that name and class.
    template <class T>
    void PublishField(std::string name, T*& field)
    {
        FFields.push_back({std::move(name), [&field](TComponent* component) {
                               field = dynamic_cast<T*>(component);
                               return field != nullptr;
                           }});
    }
    // Names a method for the description to bind events to.
    void PublishMethod(std::string name, TMethod method);

private:
    struct TPublishedField {
        std::string Name;
        std::function<bool(TComponent*)> Bind;
    };
    struct TPublishedMethod {
        std::string Name;
        TMethod Method;
    };

    void SetHovered(TControl* control) override;
    void ReportErrors(const std::function<void()>& action);

    TApplication* FApplication = nullptr;
    std::unique_ptr<IWindowHost> FHost;
    const ITextMeasurer* FTextMeasurer = nullptr;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    std::vector<TPublishedField> FFields;
    std::vector<TPublishedMethod> FMethods;
    std::string FCaption;
    int FClientWidth = 0;
    int FClientHeight = 0;
    int FLeft = 0;
    int FTop = 0;
    std::string FStyleBookName;
    TStyleBook* FStyleBook = nullptr;
    TFormFactor FFormFactor;
    // The first error that the paint handlers raised in the last paint, reported once that frame
    // is on the screen; and whether the last paint failed. A paint that keeps failing (the bitmap's
    // storage cannot be had, say) would show a box after every repaint, and each box's end asks
    // for another repaint: a streak of failing paints is reported once, at its start.
    std::exception_ptr FPaintError;
    bool FPaintFailing = false;
    TControl* FFocused = nullptr;
    TControl* FHovered = nullptr;
    TMouseRouter FMouse;
    TFormAccessibility FAccessibility{*this};
    bool FBusy = false;
    bool FInputBlocked = false;
};

} // namespace Fw
