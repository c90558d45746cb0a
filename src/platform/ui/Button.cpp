/*
 * Turns mouse, keyboard and accessibility input into one activation, Click, and draws the button
 * from the form's style or the high-contrast palette. A left press sets FPressed, and the release
 * clears it and clicks if it ends inside. Hover and focus are not stored here but asked of the
 * form at each paint, so handlers change state, call Repaint and leave the drawing to PaintTo.
 */
#include "ui/Button.h"

#include "ui/Form.h"
#include "ui/StyleNames.h"
#include "ui/StyleObject.h"

#include <utility>

namespace Fw {

namespace {

// Draws one rectangle element of a style over `rect`.
void PaintStyleRectangle(TCanvas& canvas, const TStyleObject* element, const TRectF& rect)
{
    // A style may leave an element out: nothing is drawn for it.
    if (element == nullptr)
        return;
    const auto radius = static_cast<float>(element->Number("XRadius", 0));
    const TAlphaColor fill = element->Color("Fill.Color", TAlphaColors::Null);
    if (AlphaOf(fill) != 0)
        canvas.FillRect(rect, fill, radius);
    const TAlphaColor stroke = element->Color("Stroke.Color", TAlphaColors::Null);
    const auto thickness = static_cast<float>(element->Number("Stroke.Thickness", 1));
    if (AlphaOf(stroke) != 0 && thickness > 0)
        canvas.StrokeRect(rect, stroke, thickness, radius);
}

} // namespace

void TButton::PaintContrast(TCanvas& canvas, const TContrastPalette& contrast, const TFontSpec& font)
{
    // As the system's own buttons look in high contrast: square, a face and a frame in the user's
    // colours; the highlight colour frames the button under the pointer and fills it while held
    // down; a focused button has a frame twice as thick.
    const TRectF rect = LocalRect();
    // Pressed but dragged off counts as not held: the button shows its plain face and frame until
    // the pointer returns.
    const bool held = FPressed && IsMouseOver();
    const bool focusRing = IsFocused() && !FDisableFocusEffect;
    canvas.FillRect(rect, held ? contrast.Highlight : contrast.ButtonFace);
    canvas.StrokeRect(rect, IsMouseOver() && !held ? contrast.Highlight : contrast.ButtonText, focusRing ? 2.0F : 1.0F);
    canvas.FillText(rect, FText, font, held ? contrast.HighlightText : contrast.ButtonText,
                    {TTextAlign::Center, TTextAlign::Center, false});
}

void TButton::SetText(std::string text)
{
    if (text == FText)
        return;
    // The new text is in place before the form is told, so a description made during the
    // notification already carries the new name; the old one travels as an argument.
    const std::string old = std::exchange(FText, std::move(text));
    if (FForm != nullptr)
        FForm->Accessibility().NameChanged(*this, old);
    Repaint();
}

void TButton::DescribeAccessible(TAccNode& node) const
{
    // Must come first: the base assigns Role and States outright and would wipe the role and
    // asPressed set below.
    TControl::DescribeAccessible(node);
    node.Role = TAccRole::PushButton;
    node.Name = FText;
    if (FPressed)
        node.States |= asPressed;
    node.Actions = {"click"};
}

bool TButton::DoAccessibleAction(int index)
{
    if (index != 0)
        return false;
    // Reports the action as done even where no OnClick is bound.
    Click();
    return true;
}

void TButton::Click()
{
    if (OnClick && FForm != nullptr)
        FForm->RunHandler([this] { OnClick(this); });
    else if (OnClick)
        OnClick(this);
}

void TButton::PaintTo(TCanvas& canvas)
{
    const TStyleObject* style = FForm != nullptr ? FForm->FindStyle(BUTTON_STYLE) : nullptr;
    if (style == nullptr)
        return;
    const TStyleObject* text = style->FindStyleResource(TEXT_ELEMENT);
    const TFontSpec font = text != nullptr
                               ? TFontSpec{text->Text("Font.Family"), static_cast<float>(text->Number("Font.Size", 12))}
                               : TFontSpec{};
    // FForm cannot be null here, since a style was found through it. The font is read earlier
    // because both ways of drawing use it.
    if (const TContrastPalette contrast = FForm->ContrastPalette(); contrast.Active) {
        PaintContrast(canvas, contrast, font);
        return;
    }
    const TRectF rect = LocalRect();
    PaintStyleRectangle(canvas, style->FindStyleResource(BACKGROUND_ELEMENT), rect);
    // Layers go bottom to top: background, pressed or hot, focus, text. Pressed wins over hot, as
    // the pointer is over the button in both cases.
    if (FPressed && IsMouseOver())
        PaintStyleRectangle(canvas, style->FindStyleResource(PRESSED_ELEMENT), rect);
    else if (IsMouseOver())
        PaintStyleRectangle(canvas, style->FindStyleResource(HOT_ELEMENT), rect);
    if (IsFocused() && !FDisableFocusEffect)
        PaintStyleRectangle(canvas, style->FindStyleResource(FOCUS_ELEMENT), rect);
    if (text != nullptr)
        canvas.FillText(rect, FText, font, text->Color("Color", TAlphaColors::Black),
                        {TTextAlign::Center, TTextAlign::Center, false});
}

void TButton::MouseDown(TMouseButton button, TPointF /*point*/)
{
    if (button != TMouseButton::Left)
        return;
    FPressed = true;
    Repaint();
}

void TButton::MouseUp(TMouseButton button, TPointF /*point*/, bool inside)
{
    if (button != TMouseButton::Left || !FPressed)
        return;
    // Cleared before Click, so the handler already finds IsPressed false. A release outside ends
    // the press without a click.
    FPressed = false;
    Repaint();
    if (inside)
        Click();
}

void TButton::KeyDown(const TKeyEvent& event)
{
    // Auto-repeat is ignored, so holding Return clicks once.
    if ((event.Key == TKey::Return || event.Key == TKey::Space) && event.Shift == 0 && !event.Repeat)
        Click();
}

void TButton::SetProperty(std::string_view name, const TPropertyValue& value)
{
    if (name == "Text")
        SetText(AsText(value));
    else if (name == "DisableFocusEffect")
        FDisableFocusEffect = AsBoolean(value);
    else
        TControl::SetProperty(name, value);
}

void TButton::SetEvent(std::string_view name, const TMethod& method)
{
    // A method of another type, such as a TPaintEvent, raises EReadError.
    if (name == "OnClick")
        OnClick = EventOf<TNotifyEvent>(method, name);
    else
        TControl::SetEvent(name, method);
}

} // namespace Fw
