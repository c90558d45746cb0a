#include "ui/MessageForm.h"

#include <algorithm>
#include <cmath>

namespace Fw {

namespace {

// The box grows to its longest message but no further: beyond that the message is cut.
constexpr float MAX_MESSAGE_HEIGHT = 560;

// The height that `text`, wrapped at `width`, takes in `font`, estimated before there is a canvas
// to measure it on: an average Latin character is taken as 0.6 of the font's size wide, any other
// (CJK, say) as twice that, and a line as 1.3 of the size high. Over-estimating leaves some room
// below the text; under-estimating would cut its end off.
float EstimatedTextHeight(std::string_view text, float width, const TFontSpec& font)
{
    const float perLine = std::max(1.0f, width / (font.Size * 0.6f));
    int lines = 0;
    float units = 0;
    const auto endParagraph = [&] {
        lines += std::max(1, static_cast<int>(std::ceil(units / perLine)));
        units = 0;
    };
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            endParagraph();
        else if (byte < 0x80)
            units += 1;
        else if ((byte & 0xC0) != 0x80)
            units += 2;  // the first byte of a character beyond ASCII
    }
    endParagraph();
    return static_cast<float>(lines) * font.Size * 1.3f;
}

} // namespace

// The box's stored description, embedded at build time.
extern const std::string_view MESSAGE_FORM_TEXT;

TMessageForm::TMessageForm()
{
    PublishField("lblMessage", lblMessage);
    PublishField("btnOK", btnOK);
    PublishMethod("btnOKClick", TNotifyEvent([this](TObject* sender) { btnOKClick(sender); }));
}

std::string_view TMessageForm::Description() const
{
    return MESSAGE_FORM_TEXT;
}

void TMessageForm::Prepare(IBackend&, IWindowHost*, const std::string& title, const std::string& text)
{
    ReadDescription();
    SetCaption(title);
    lblMessage->SetText(text);
    // A long message makes the box taller, the OK button moving down with it.
    const float wanted = std::min(EstimatedTextHeight(text, lblMessage->Width(), lblMessage->ResultingFont()),
                                  MAX_MESSAGE_HEIGHT);
    if (const float grow = std::ceil(wanted - lblMessage->Height()); grow > 0) {
        lblMessage->SetBounds(lblMessage->Left(), lblMessage->Top(), lblMessage->Width(), lblMessage->Height() + grow);
        btnOK->SetBounds(btnOK->Left(), btnOK->Top() + grow, btnOK->Width(), btnOK->Height());
        SetProperty("ClientHeight", static_cast<double>(ClientHeight()) + grow);
    }
}

void TMessageForm::ShowModal(IBackend& backend, IWindowHost* owner)
{
    // The window goes on every way out, so that its owner has the input back before the caller
    // carries on.
    struct TCloseWindow {
        TMessageForm& Box;
        ~TCloseWindow() { Box.DoDestroy(); }
    } closeWindow{*this};
    Show(backend, owner);
    backend.RunLoopUntil([this] { return FClosed; });
}

void TMessageForm::btnOKClick(TObject*)
{
    Close();
}

void TMessageForm::KeyDown(const TKeyEvent& event)
{
    // Enter answers the box wherever the focus is; a key held down from the window below (the
    // Enter that ran the failing handler) repeats into the box and must not close it unseen.
    if ((event.Key == TKey::Escape || event.Key == TKey::Return) && event.Shift == 0 && !event.Repeat)
        Close();
    else
        TForm::KeyDown(event);
}

} // namespace Fw
