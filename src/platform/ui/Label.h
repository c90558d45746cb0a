#pragma once

#include "ui/Control.h"

#include <cstdint>
#include <string>

namespace Fw {

// Which text settings a styled control takes from its style rather than from itself.
enum TStyledSetting : std::uint8_t { ssFamily = 1, ssSize = 2, ssStyle = 4, ssFontColor = 8, ssOther = 16 };
using TStyledSettings = std::uint8_t;

// A line of text drawn through the style "Labelstyle": the style's element "text" gives the
// settings named in StyledSettings, the label itself the rest. ssFamily, ssSize and ssStyle take
// the style's font family, size and style (its defaults where it names none: the default family,
// 12, regular); ssFontColor its colour; ssOther its alignments and word wrap, where it names them.
class TLabel : public TControl {
public:
    TLabel() { FHitTest = false; }
    [[nodiscard]] std::string_view ClassName() const override { return "TLabel"; }

    [[nodiscard]] const std::string& Text() const { return FText; }
    void SetText(std::string text);

    [[nodiscard]] TStyledSettings StyledSettings() const { return FStyledSettings; }
    [[nodiscard]] const TFontSpec& Font() const { return FFont; }
    [[nodiscard]] const TTextLayout& TextSettings() const { return FTextSettings; }

    // The font, colour and text settings the label draws with, after its style is applied.
    [[nodiscard]] TFontSpec ResultingFont() const;
    [[nodiscard]] TAlphaColor ResultingFontColor() const;
    [[nodiscard]] TTextLayout ResultingTextSettings() const;

    // A label named by its text. Its text is what a handler writes for the user to read, so a
    // change of it is announced when the user is idle (a polite live region).
    void DescribeAccessible(TAccNode& node) const override;
    bool MeasureAccessibleText(const ITextMeasurer& measurer, TTextMetrics& metrics) const override;

    void PaintTo(TCanvas& canvas) override;
    void SetProperty(std::string_view name, const TPropertyValue& value) override;

private:
    const class TStyleObject* StyleText() const;

    std::string FText;
    TFontSpec FFont{};
    TAlphaColor FFontColor = TAlphaColors::Black;
    TStyledSettings FStyledSettings = ssFamily | ssSize | ssStyle | ssFontColor | ssOther;
    TTextLayout FTextSettings{TTextAlign::Leading, TTextAlign::Center, true};
};

} // namespace Fw
