#pragma once

#include "seam/Backend.h"
#include "ui/Control.h"

#include <string>

namespace Fw {

// A push button drawn through the style "Buttonstyle". It is activated by a left click that
// starts and ends on it, or by Return or Space pressed without a modifier while it has the
// focus; activation calls OnClick.
class TButton : public TControl {
public:
    [[nodiscard]] std::string_view ClassName() const override { return "TButton"; }
    [[nodiscard]] bool CanFocus() const override { return true; }

    [[nodiscard]] const std::string& Text() const { return FText; }
    void SetText(std::string text);
    [[nodiscard]] bool IsPressed() const { return FPressed; }
    // True hides the focus highlight that the style draws while the button has the focus.
    [[nodiscard]] bool DisableFocusEffect() const { return FDisableFocusEffect; }

    // Activates the button as a click would.
    void Click();

    TNotifyEvent OnClick;

    // A push button named by its text, with the action "click".
    void DescribeAccessible(TAccNode& node) const override;
    bool DoAccessibleAction(int index) override;

    void PaintTo(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TPointF point) override;
    void MouseUp(TMouseButton button, TPointF point, bool inside) override;
    void KeyDown(const TKeyEvent& event) override;
    void SetProperty(std::string_view name, const TPropertyValue& value) override;
    void SetEvent(std::string_view name, const TMethod& method) override;

private:
    // Draws the button in the system's high-contrast colours in place of its style's.
    void PaintContrast(TCanvas& canvas, const TContrastPalette& contrast, const TFontSpec& font);

    std::string FText;
    bool FPressed = false;
    bool FDisableFocusEffect = false;
};

} // namespace Fw
