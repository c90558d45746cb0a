#pragma once

#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/MessageLayout.h"

#include <string>
#include <string_view>

namespace Fw {

// The framework's own message box, for window systems that have none of their own or none that
// assistive technology can read: a small window with the message in lblMessage and an OK button,
// an alert for assistive technology. It stands over its owner and holds the caller in a nested
// message loop until OK, Enter, Escape or its close button ends it.
class TMessageForm : public TForm {
public:
    TMessageForm();

    TLabel* lblMessage = nullptr;
    TButton* btnOK = nullptr;

    [[nodiscard]] std::string_view ClassName() const override { return "TMessageForm"; }
    [[nodiscard]] std::string_view Description() const override;
    [[nodiscard]] TAccRole AccessibleRole() const override { return TAccRole::Alert; }

    // Builds the box from its description with `text` under the caption `title`, laid out for the
    // text metrics of `backend` and no taller than the screen that `owner` (nullptr: none) is on.
    void Prepare(IBackend& backend, IWindowHost* owner, const std::string& title, const std::string& text);
    // Whether the box shows less than the whole text: it ends in an ellipsis where it is cut, and
    // CutText is what it leaves out.
    [[nodiscard]] bool TextCut() const { return !FCutText.empty(); }
    [[nodiscard]] const std::string& CutText() const { return FCutText; }
    // Shows the prepared box over `owner` and returns once the user has ended it. Errors of the
    // window system leave from here; the box's window is gone by then.
    void ShowModal(IBackend& backend, IWindowHost* owner);
    // Ends the box's loop.
    void Close() { FClosed = true; }
    [[nodiscard]] bool Closed() const { return FClosed; }

    void btnOKClick(TObject* Sender);

    // Enter and Escape answer the box wherever the focus is; its close button ends it.
    void KeyDown(const TKeyEvent& event) override;
    void CloseRequest() override { Close(); }

private:
    // The box's margins, OK's size and the message's widths, as its description sets them out.
    [[nodiscard]] TMessageBoxFrame Frame() const;

    bool FClosed = false;
    std::string FCutText;
};

} // namespace Fw
