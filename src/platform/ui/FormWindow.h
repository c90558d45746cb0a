#pragma once

#include "seam/Backend.h"
#include "ui/ErrorReporter.h"

#include <memory>

namespace Fw {

class TForm;

// A form's window: made on a backend and shown, let go when the form is destroyed, and the
// receiver of its events. It paints the form's background and controls, passes input on while
// the form takes it, and reports what went wrong in a paint once that frame is on the screen.
class TFormWindow : public IWindowEvents {
public:
    explicit TFormWindow(TForm& form) : FForm(form) {}

    [[nodiscard]] TForm& Form() const { return FForm; }

    // Makes the window on `backend` by `params`, which name this form's caption, size and place,
    // and shows it.
    void Show(IBackend& backend, const TWindowParams& params);
    // Lets the window go; its backend closes it.
    void Destroy() { FHost.reset(); }
    // The window, or nullptr before Show and after Destroy.
    [[nodiscard]] IWindowHost* Host() const { return FHost.get(); }
    // Marks the window for repainting.
    void Invalidate();

    // While blocked (a modal box of the application stands over it) the window drops clicks, keys
    // and close requests; the pointer leaving it still ends hover.
    void SetInputBlocked(bool blocked) { FInputBlocked = blocked; }
    [[nodiscard]] bool InputBlocked() const { return FInputBlocked; }

    // IWindowEvents
    void Paint(TCanvas& canvas, float width, float height) override;
    void Presented() override;
    void PaintFailed(std::exception_ptr error) override
    {
        FPaintErrors.Painted(std::move(error));
        Presented();
    }
    void MouseEvent(const TMouseEvent& event) override;
    void KeyDown(const TKeyEvent& event) override;
    void FocusLost() override;
    void CloseRequest() override;
    [[nodiscard]] IAccessibleTree* AccessibleTree() override;

private:
    TForm& FForm;
    std::unique_ptr<IWindowHost> FHost;
    TPaintErrorStreak FPaintErrors;
    bool FInputBlocked = false;
};

} // namespace Fw
