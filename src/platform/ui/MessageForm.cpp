#include "ui/MessageForm.h"

#include "ui/MessageLayout.h"

namespace Fw {

namespace {

// The narrowest the message gets: a short one still makes a box of a desktop's proportions.
constexpr float MIN_MESSAGE_WIDTH = 240;
// Where the window system does not say how wide or tall the screen is.
constexpr float UNKNOWN_SCREEN_WIDTH = 800;
constexpr float UNKNOWN_SCREEN_HEIGHT = 600;
// What the window manager's or the compositor's frame (title bar, borders) may take of the
// screen's width and height besides the box's client area.
constexpr float FRAME_WIDTH = 16;
constexpr float FRAME_HEIGHT = 64;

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

TMessageBoxFrame TMessageForm::Frame() const
{
    // The description sets the box out at its widest, for a message of one line: its margins, the
    // gap above OK and OK's size are read from there.
    TMessageBoxFrame frame;
    frame.Left = lblMessage->Left();
    frame.Top = lblMessage->Top();
    frame.Right = static_cast<float>(ClientWidth()) - btnOK->BoundsRect().Right;
    frame.Bottom = static_cast<float>(ClientHeight()) - btnOK->BoundsRect().Bottom;
    frame.Gap = btnOK->Top() - lblMessage->BoundsRect().Bottom;
    frame.OkWidth = btnOK->Width();
    frame.OkHeight = btnOK->Height();
    frame.MinTextWidth = MIN_MESSAGE_WIDTH;
    frame.MaxTextWidth = lblMessage->Width();
    return frame;
}

void TMessageForm::Prepare(IBackend& backend, IWindowHost* owner, const std::string& title, const std::string& text)
{
    ReadDescription();
    SetCaption(title);
    const float width = backend.WorkAreaWidth(owner);
    const float height = backend.WorkAreaHeight(owner);
    const TMessageBoxLimit limit{(width > 0 ? width : UNKNOWN_SCREEN_WIDTH) - FRAME_WIDTH,
                                 (height > 0 ? height : UNKNOWN_SCREEN_HEIGHT) - FRAME_HEIGHT};
    const TMessageBoxLayout layout =
        LayOutMessageBox(text, lblMessage->ResultingFont(), Frame(), limit, backend.TextMeasurer());
    lblMessage->SetText(layout.Shown);
    lblMessage->SetBounds(layout.Message.Left, layout.Message.Top, layout.Message.Width(), layout.Message.Height());
    btnOK->SetBounds(layout.Ok.Left, layout.Ok.Top, layout.Ok.Width(), layout.Ok.Height());
    SetProperty("ClientWidth", static_cast<double>(layout.ClientWidth));
    SetProperty("ClientHeight", static_cast<double>(layout.ClientHeight));
    FCutText = layout.Cut;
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
