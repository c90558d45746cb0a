#pragma once

#include "seam/Backend.h"
#include "ui/Control.h"
#include "ui/FormAccessibility.h"
#include "ui/FormBinding.h"
#include "ui/FormInput.h"
#include "ui/FormWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Fw {

class TApplication;
class TStyleBook;
class TStyleObject;

// How the window is framed: sizeable by the user, or a dialog of a fixed size, centred over its
// owner and modal to it.
enum class TFormBorderStyle : std::uint8_t { bsSizeable, bsDialog };

// Design-time form-factor settings; kept as read, with no effect at run time.
struct TFormFactor {
    int Width = 0;
    int Height = 0;
    std::vector<std::string> Devices;
};

// A top-level window built from a stored form description. The form owns the components that
// the description creates, in stored order, and holds their settings; a derived class publishes
// the fields and methods that the description refers to by name (FormBinding), its window
// receives the window system's events (FormWindow), and its input goes to the control with the
// focus or under the mouse (FormInput).
class TForm : public TComponent {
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
    [[nodiscard]] TFormBorderStyle BorderStyle() const { return FBorderStyle; }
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

    // The control with the keyboard focus, the control under the mouse, and the control at a
    // point (client coordinates): see TFormInput.
    [[nodiscard]] TFormInput& Input() { return FInput; }
    [[nodiscard]] TControl* Focused() const { return FInput.Focused(); }
    void SetFocused(TControl* control) { FInput.SetFocused(control); }
    [[nodiscard]] TControl* Hovered() const { return FInput.Hovered(); }
    [[nodiscard]] TControl* ControlAt(TPointF point) const { return FInput.ControlAt(point); }

    // Marks the window for repainting.
    void Invalidate() { FWindow.Invalidate(); }
    // Runs an event handler: an error it raises goes to the application's default reporting and
    // the window carries on; input that queued up meanwhile is discarded afterwards. The form is
    // busy while it runs.
    void RunHandler(const std::function<void()>& handler);
    [[nodiscard]] bool Busy() const { return FBusy; }
    // Runs `action` for the form's window (input, the report of a failed paint): an error it
    // raises goes to the application's default reporting, and without an application leaves.
    void RunReporting(const std::function<void()>& action);
    // While blocked (a modal box of the application stands over it) the form drops clicks, keys
    // and close requests; the pointer leaving it still ends hover.
    void SetInputBlocked(bool blocked) { FWindow.SetInputBlocked(blocked); }
    [[nodiscard]] bool InputBlocked() const { return FWindow.InputBlocked(); }

    // What the form's window is for assistive technology: a frame; a box that tells of an error
    // says Alert.
    [[nodiscard]] virtual TAccRole AccessibleRole() const { return TAccRole::Frame; }
    // The form's controls for assistive technology, and where its controls report their changes.
    [[nodiscard]] TFormAccessibility& Accessibility() { return FAccessibility; }

    // The method that the description binds by `name`; nullptr if the form publishes none.
    [[nodiscard]] const TMethod* FindMethod(std::string_view name) const { return FBinding.FindMethod(name); }

    // Window life, driven by the application.
    void SetApplication(TApplication* application) { FApplication = application; }
    void DoCreate();
    // Makes the form's window on `backend`, standing over `owner` if there is one, and shows it
    // with the focus on its first control that takes it.
    void Show(IBackend& backend, IWindowHost* owner = nullptr);
    void DoDestroy();
    [[nodiscard]] IWindowHost* Host() const { return FWindow.Host(); }
    // How the backend the window is on measures text; nullptr before the window is made.
    [[nodiscard]] const ITextMeasurer* TextMeasurer() const { return FTextMeasurer; }
    // The receiver of the window's events.
    [[nodiscard]] TFormWindow& Window() { return FWindow; }

    // What the window does with a key while the form takes input: the control with the focus
    // gets it.
    virtual void KeyDown(const TKeyEvent& event) { FInput.Key(event); }
    // The user asked to close the window while the form takes input: the application ends.
    virtual void CloseRequest();

    void SetProperty(std::string_view name, const TPropertyValue& value) override;
    void SetEvent(std::string_view name, const TMethod& method) override;
    void Loaded() override;

protected:
    // Names a field for the description to fill with the component of that name and class.
    template <class T>
    void PublishField(std::string name, T*& field)
    {
        FBinding.PublishField(std::move(name), field);
    }
    // Names a method for the description to bind events to.
    void PublishMethod(std::string name, TMethod method) { FBinding.PublishMethod(std::move(name), std::move(method)); }

private:
    TApplication* FApplication = nullptr;
    const ITextMeasurer* FTextMeasurer = nullptr;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    TFormBinding FBinding;
    std::string FCaption;
    int FClientWidth = 0;
    int FClientHeight = 0;
    int FLeft = 0;
    int FTop = 0;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    std::string FStyleBookName;
    TStyleBook* FStyleBook = nullptr;
    TFormFactor FFormFactor;
    TFormAccessibility FAccessibility{*this};
    TFormInput FInput{*this};
    // Last, so that the window goes first: no event reaches a form that is partly gone.
    TFormWindow FWindow{*this};
    bool FBusy = false;
};

} // namespace Fw
