#pragma once

#include "seam/Accessibility.h"
#include "seam/Input.h"
#include "ui/Component.h"

namespace Fw {

// A component with a place on its form: position and size in client pixels, painting and input.
class TControl : public TComponent {
public:
    [[nodiscard]] float Left() const { return FBounds.Left; }
    [[nodiscard]] float Top() const { return FBounds.Top; }
    [[nodiscard]] float Width() const { return FBounds.Width(); }
    [[nodiscard]] float Height() const { return FBounds.Height(); }
    // Bounds in the form's client coordinates.
    [[nodiscard]] const TRectF& BoundsRect() const { return FBounds; }
    // The control's own area, origin at its top-left.
    [[nodiscard]] TRectF LocalRect() const { return {0, 0, Width(), Height()}; }
    void SetBounds(float left, float top, float width, float height);

    [[nodiscard]] bool Visible() const { return FVisible; }
    // Whether the control takes mouse input; controls without it let clicks through.
    [[nodiscard]] bool HitTest() const { return FHitTest; }
    // Whether the control can hold the keyboard focus.
    [[nodiscard]] virtual bool CanFocus() const { return false; }
    [[nodiscard]] bool IsFocused() const;
    [[nodiscard]] bool IsMouseOver() const;

    // Marks the control's area for repainting; the painting happens later in the window's paint
    // cycle, never inside this call.
    void Repaint();

    // Paints the control at its place: the caller has moved the origin to its top-left.
    virtual void PaintTo(TCanvas& canvas) = 0;

    // Input in the control's own coordinates. The defaults ignore it.
    virtual void MouseDown(TMouseButton /*button*/, TPointF /*point*/) {}
    virtual void MouseUp(TMouseButton /*button*/, TPointF /*point*/, bool /*inside*/) {}
    virtual void KeyDown(const TKeyEvent& /*event*/) {}

    // Describes the control for assistive technology as it is now: the base fills in its place,
    // its name as automation id and the states every control has; a subclass adds its role, name
    // and actions.
    virtual void DescribeAccessible(TAccNode& node) const;
    // Where the characters of the text the control shows stand, measured by `measurer` as the
    // control draws it, in the form's client coordinates; false if it shows no text. The default
    // shows none.
    virtual bool MeasureAccessibleText(const ITextMeasurer& /*measurer*/, TTextMetrics& /*metrics*/) const
    {
        return false;
    }
    // Performs action `index` of the control's description; false if it has no such action.
    virtual bool DoAccessibleAction(int /*index*/) { return false; }

    void SetProperty(std::string_view name, const TPropertyValue& value) override;

protected:
    bool FHitTest = true;

private:
    TRectF FBounds{};
    bool FVisible = true;
};

} // namespace Fw
