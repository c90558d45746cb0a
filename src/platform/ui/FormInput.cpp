/*
 * Tracks the focused and hovered controls as unowned pointers to the form's components, and finds
 * the control at a point.
 */
#include "ui/FormInput.h"

#include "ui/Control.h"
#include "ui/Form.h"

namespace Fw {

void TFormInput::SetFocused(TControl* control)
{
    // A control that cannot take the focus leaves it where it was, while nullptr passes and clears
    // it.
    if (control == FFocused || (control != nullptr && !control->CanFocus()))
        return;
    FFocused = control;
    FForm.Accessibility().FocusChanged(control);
    FForm.Invalidate();
}

void TFormInput::FocusFirst()
{
    if (FFocused != nullptr)
        return;
    for (const auto& component : FForm.Components())
        if (auto* control = dynamic_cast<TControl*>(component.get());
            control != nullptr && control->Visible() && control->CanFocus()) {
            // Set directly, so unlike SetFocused this neither repaints the form nor reports a
            // focus change.
            FFocused = control;
            return;
        }
}

void TFormInput::SetHovered(TControl* control)
{
    if (control == FHovered)
        return;
    FHovered = control;
    FForm.Invalidate();
}

TControl* TFormInput::ControlAt(TPointF point) const
{
    const auto& components = FForm.Components();
    // Painting goes forwards through the same list, so searching backwards meets the topmost
    // control first.
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        auto* control = dynamic_cast<TControl*>(it->get());
        if (control != nullptr && control->Visible() && control->HitTest() && control->BoundsRect().Contains(point))
            return control;
    }
    return nullptr;
}

void TFormInput::Key(const TKeyEvent& event)
{
    if (FFocused != nullptr)
        FFocused->KeyDown(event);
}

} // namespace Fw
