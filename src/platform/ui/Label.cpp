/*
 * Draws, measures and describes a label's text, merging the label's own settings with its style's.
 * The Resulting methods start from the label's own values and replace those that FStyledSettings
 * hands to the style, if StyleText finds one. They work this out on each call and keep nothing.
 * Painting and measuring share them, so both use the same font and layout.
 */
#include "ui/Label.h"

#include "core/Exceptions.h"
#include "ui/Form.h"
#include "ui/StyleNames.h"
#include "ui/StyleObject.h"

#include <utility>

namespace Fw {

namespace {

TStyledSettings ReadStyledSettings(const std::vector<std::string>& names)
{
    // Each name adds one bit: "ssSize" and "ssFontColor" give 2 | 8 = 10. Repeats change nothing,
    // and an empty list gives 0, which leaves every setting to the label.
    TStyledSettings settings = 0;
    for (const auto& name : names) {
        if (name == "ssFamily") settings |= ssFamily;
        else if (name == "ssSize") settings |= ssSize;
        else if (name == "ssStyle") settings |= ssStyle;
        else if (name == "ssFontColor") settings |= ssFontColor;
        else if (name == "ssOther") settings |= ssOther;
        else throw EReadError("unknown styled setting \"" + name + "\"");
    }
    return settings;
}

} // namespace

void TLabel::SetText(std::string text)
{
    if (text == FText)
        return;
    // FText already holds the new text when the change is reported, so a node described during the
    // report is current.
    const std::string old = std::exchange(FText, std::move(text));
    if (FForm != nullptr)
        FForm->Accessibility().NameChanged(*this, old);
    Repaint();
}

void TLabel::DescribeAccessible(TAccNode& node) const
{
    TControl::DescribeAccessible(node);
    node.Role = TAccRole::Label;
    node.Name = FText;
    node.Live = TAccLiveSetting::Polite;
}

bool TLabel::MeasureAccessibleText(const ITextMeasurer& measurer, TTextMetrics& metrics) const
{
    // Measured in BoundsRect, the label's place on the form, whereas PaintTo uses LocalRect
    // because the form has already moved the canvas there.
    metrics = measurer.MeasureText(FText, ResultingFont(), BoundsRect(), ResultingTextSettings());
    return true;
}

const TStyleObject* TLabel::StyleText() const
{
    // No form, no style and no text element all end in nullptr, on which callers keep the label's
    // own values.
    const TStyleObject* style = FForm != nullptr ? FForm->FindStyle(LABEL_STYLE) : nullptr;
    return style != nullptr ? style->FindStyleResource(TEXT_ELEMENT) : nullptr;
}

TFontSpec TLabel::ResultingFont() const
{
    TFontSpec font = FFont;
    if (const TStyleObject* text = StyleText()) {
        if (FStyledSettings & ssFamily)
            font.Family = text->Text("Font.Family");
        // The fallback is 12 and not the label's own size: with ssSize set and a style that names
        // no size, a label of size 20 draws at 12.
        if (FStyledSettings & ssSize)
            font.Size = static_cast<float>(text->Number("Font.Size", 12));
        if (FStyledSettings & ssStyle)
            font.Style = text->FontStyle("Font.Style", TFontStyle::Regular);
    }
    return font;
}

TTextLayout TLabel::ResultingTextSettings() const
{
    TTextLayout settings = FTextSettings;
    const TStyleObject* text = StyleText();
    if (text != nullptr && (FStyledSettings & ssOther)) {
        // Here the fallback is the label's own value, so a style replaces only the settings it
        // names.
        settings.HorzAlign = text->TextAlign("HorzTextAlign", settings.HorzAlign);
        settings.VertAlign = text->TextAlign("VertTextAlign", settings.VertAlign);
        settings.WordWrap = text->Flag("WordWrap", settings.WordWrap);
    }
    return settings;
}

TAlphaColor TLabel::ResultingFontColor() const
{
    // The user's high-contrast text colour wins over the style's and the label's own: the label
    // stands on the window's background, which takes the user's colour too.
    if (FForm != nullptr)
        if (const TContrastPalette contrast = FForm->ContrastPalette(); contrast.Active)
            return contrast.WindowText;
    const TStyleObject* text = StyleText();
    // FFontColor serves twice: when the style is not asked, and when it is asked but names no
    // colour.
    return text != nullptr && (FStyledSettings & ssFontColor) ? text->Color("Color", FFontColor) : FFontColor;
}

void TLabel::PaintTo(TCanvas& canvas)
{
    canvas.FillText(LocalRect(), FText, ResultingFont(), ResultingFontColor(), ResultingTextSettings());
}

void TLabel::SetProperty(std::string_view name, const TPropertyValue& value)
{
    if (name == "Text") {
        SetText(AsText(value));
    } else if (name == "Font.Size") {
        const double size = AsNumber(value);
        // Written as a negated range so that NaN, which fails every comparison, is refused too;
        // 1000 passes and 0 does not.
        if (!(size > 0 && size <= 1000))
            throw EReadError("expected a font size above 0 and at most 1000");
        FFont.Size = static_cast<float>(size);
    } else if (name == "Font.Family") {
        FFont.Family = AsText(value);
    } else if (name == "Font.Style") {
        FFont.Style = ReadFontStyle(AsSet(value));
    } else if (name == "TextSettings.HorzAlign") {
        FTextSettings.HorzAlign = ReadTextAlign(AsText(value));
    } else if (name == "TextSettings.VertAlign") {
        FTextSettings.VertAlign = ReadTextAlign(AsText(value));
    } else if (name == "StyledSettings") {
        FStyledSettings = ReadStyledSettings(AsSet(value));
    } else if (name == "WordWrap") {
        FTextSettings.WordWrap = AsBoolean(value);
    } else {
        // Names not handled here belong to the base class, which gets them unchanged.
        TControl::SetProperty(name, value);
    }
}

} // namespace Fw
