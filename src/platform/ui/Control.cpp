/*
 * Keeps a control's bounds and flags, and asks the form for what is shared between controls:
 * focus, hover and repainting. Without a form a control is neither focused nor hovered, and
 * Repaint does nothing.
 */
#include "ui/Control.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "ui/Form.h"

namespace Fw {

void TControl::SetBounds(float left, float top, float width, float height)
{
    // Stored as edges: left 10 and width 80 give a right edge of 90.
    FBounds = {left, top, left + width, top + height};
    Repaint();
}

bool TControl::IsFocused() const { return FForm != nullptr && FForm->Focused() == this; }

bool TControl::IsMouseOver() const { return FForm != nullptr && FForm->Hovered() == this; }

void TControl::DescribeAccessible(TAccNode& node) const
{
    node.Role = TAccRole::Image;
    node.AutomationId = Name();
    node.Bounds = FBounds;
    // Assigned, not added, so overrides call this before setting flags of their own.
    node.States = asEnabled;
    if (FVisible)
        node.States |= asVisible;
    if (CanFocus())
        node.States |= asFocusable;
    if (IsFocused())
        node.States |= asFocused;
}

void TControl::Repaint()
{
    if (FForm != nullptr)
        FForm->Invalidate();
}

namespace {

constexpr double MAX_COORDINATE = 32767;

float AsCoordinate(const TPropertyValue& value, double low)
{
    const double number = AsNumber(value);
    // Written as a negation so that NaN, which fails every comparison, is rejected too.
    if (!(number >= low && number <= MAX_COORDINATE))
        throw EReadError("expected a number from " + IntToStr(static_cast<std::int64_t>(low)) + " to "
                         + IntToStr(static_cast<std::int64_t>(MAX_COORDINATE)));
    return static_cast<float>(number);
}

} // namespace

void TControl::SetProperty(std::string_view name, const TPropertyValue& value)
{
    // Each entry changes one value and passes the other three back, so position and size may come
    // in any order. Positions may be negative, down to -32767; sizes start at 0.
    if (name == "Position.X")
        SetBounds(AsCoordinate(value, -MAX_COORDINATE), Top(), Width(), Height());
    else if (name == "Position.Y")
        SetBounds(Left(), AsCoordinate(value, -MAX_COORDINATE), Width(), Height());
    else if (name == "Size.Width")
        SetBounds(Left(), Top(), AsCoordinate(value, 0), Height());
    else if (name == "Size.Height")
        SetBounds(Left(), Top(), Width(), AsCoordinate(value, 0));
    else if (name == "Visible")
        FVisible = AsBoolean(value);
    else if (name == "HitTest")
        FHitTest = AsBoolean(value);
    else
        TComponent::SetProperty(name, value);
}

} // namespace Fw
