#pragma once

#include "gfx/Types.h"
#include "seam/Input.h"
#include "ui/MouseRouter.h"

namespace Fw {

class TControl;
class TForm;

// Where a form's input goes: the control with the keyboard focus, the control under the mouse,
// the control at a point (hit testing), and the routing of mouse events and keys to them.
class TFormInput : private IMouseSite {
public:
    explicit TFormInput(TForm& form) : FForm(form), FMouse(*this) {}

    [[nodiscard]] TControl* Focused() const { return FFocused; }
    // Gives the keyboard focus to `control` (nullptr: to none) if it can take it; the form repaints
    // and assistive technology is told.
    void SetFocused(TControl* control) override;
    // Gives the focus to the first visible control, in stored order, that takes it, unless a
    // control has it already.
    void FocusFirst();
    [[nodiscard]] TControl* Hovered() const { return FHovered; }
    // The topmost visible control that takes the mouse at `point` (client coordinates).
    [[nodiscard]] TControl* ControlAt(TPointF point) const override;

    // A mouse event in client coordinates, for the controls under it or the one it captured.
    void Mouse(const TMouseEvent& event) { FMouse.Route(event); }
    // A key, for the control with the focus.
    void Key(const TKeyEvent& event);

private:
    void SetHovered(TControl* control) override;

    TForm& FForm;
    TMouseRouter FMouse;
    TControl* FFocused = nullptr;
    TControl* FHovered = nullptr;
};

} // namespace Fw
