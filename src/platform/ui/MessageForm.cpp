#include "ui/MessageForm.h"

namespace Fw {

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

void TMessageForm::ShowModal(IBackend& backend, IWindowHost* owner, const std::string& title, const std::string& text)
{
    ReadDescription();
    SetCaption(title);
    lblMessage->SetText(text);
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
