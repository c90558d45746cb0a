#pragma once

#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Label.h"

#include <string>
#include <string_view>

namespace Fw {

// The framework's own message box, for window systems that have none: a small window with the
// message, wrapped, in lblMessage and an OK button. It stands over its owner and holds the
// caller in a nested message loop until OK, Enter, Escape or its close button ends it.
class TMessageForm : public TForm {
public:
    TMessageForm();

    TLabel* lblMessage = nullptr;
    TButton* btnOK = nullptr;

    [[nodiscard]] std::string_view ClassName() const override { return "TMessageForm"; }
    [[nodiscard]] std::string_view Description() const override;

    // Builds the box, shows `text` under the caption `title` over `owner` (nullptr for none) and
    // returns once the user has ended it. Errors of the window system leave from here.
    void ShowModal(IBackend& backend, IWindowHost* owner, const std::string& title, const std::string& text);
    // Ends the box's loop.
    void Close() { FClosed = true; }
    [[nodiscard]] bool Closed() const { return FClosed; }

    void btnOKClick(TObject* Sender);

    void KeyDown(const TKeyEvent& event) override;
    void CloseRequest() override { Close(); }

private:
    bool FClosed = false;
};

} // namespace Fw
