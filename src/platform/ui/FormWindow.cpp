/*
 * Connects a backend window to its form: it paints the controls, passes input on and reports
 * errors. Input handlers run inside the form's RunReporting. Paint only collects a failure, which
 * Presented later hands to the same reporting.
 */
#include "ui/FormWindow.h"

#include "ui/Control.h"
#include "ui/Form.h"

namespace Fw {

void TFormWindow::Show(IBackend& backend, const TWindowParams& params)
{
    FHost = backend.CreateWindow(params, *this);
    FHost->Show();
}

void TFormWindow::Invalidate()
{
    // A repaint asked for without a window is simply dropped.
    if (FHost)
        FHost->Invalidate();
}

void TFormWindow::Paint(TCanvas& canvas, float width, float height)
{
    canvas.FillRect({0, 0, width, height}, FForm.BackgroundColor());
    std::exception_ptr failure;
    for (const auto& component : FForm.Components()) {
        auto* control = dynamic_cast<TControl*>(component.get());
        if (control == nullptr || !control->Visible())
            continue;
        // Lives for one pass of the loop, so that each control's offset starts from the form's
        // origin and not from the previous control.
        TCanvasSaveState state(canvas);
        canvas.Translate(control->Left(), control->Top());
        // The other controls are still painted.
        try {
            control->PaintTo(canvas);
        } catch (const std::exception&) {
            // Only the first failure of a frame is kept.
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Called after a frame without failures too, then with a null pointer.
    FPaintErrors.Painted(failure);
}

void TFormWindow::Presented()
{
    if (std::exception_ptr error = FPaintErrors.TakeDue())
        FForm.RunReporting([&error] { std::rethrow_exception(error); });
}

void TFormWindow::MouseEvent(const TMouseEvent& event)
{
    if (FInputBlocked && event.Kind != TMouseEvent::TKind::Leave)
        return;
    FForm.RunReporting([&] { FForm.Input().Mouse(event); });
}

void TFormWindow::KeyDown(const TKeyEvent& event)
{
    if (FInputBlocked)
        return;
    FForm.RunReporting([&] { FForm.KeyDown(event); });
}

void TFormWindow::FocusLost()
{
    Invalidate();
}

void TFormWindow::CloseRequest()
{
    if (!FInputBlocked)
        FForm.CloseRequest();
}

IAccessibleTree* TFormWindow::AccessibleTree()
{
    return &FForm.Accessibility();
}

} // namespace Fw
