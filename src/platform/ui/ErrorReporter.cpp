#include "ui/ErrorReporter.h"

#include "core/Exceptions.h"
#include "core/MemoryShortage.h"
#include "core/Utf8.h"
#include "ui/Application.h"
#include "ui/MessageForm.h"
#include "ui/MessageLayout.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace Fw {

void TPaintErrorStreak::Painted(std::exception_ptr failure)
{
    if (failure && !FFailing)
        FDue = failure;
    FFailing = failure != nullptr;
}

void TErrorReporter::Guard(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EMessageBoxError&) {
        throw;
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TErrorReporter::ShowException(const std::exception& error)
{
    const std::string message = MessageOf(error);
    bool printed = false;
    try {
        ShowBox(FApplication.MainForm(), message, printed);
    } catch (const std::exception& failure) {
        // What went wrong must not be lost behind the box's own failure, which leaves from here
        // and is printed after it.
        if (!printed)
            Print(message);
        throw EMessageBoxError(MessageOf(failure));
    }
}

void TErrorReporter::ShowMessage(TForm* owner, const std::string& text)
{
    bool printed = false;
    ShowBox(owner, text, printed);
}

void TErrorReporter::ShowFatal(const std::exception& error) noexcept
{
    // Printed first, so that it is on standard error whatever becomes of the box, and while the
    // box is up.
    const std::string message = MessageOf(error);
    Print(message);
    if (dynamic_cast<const EMessageBoxError*>(&error) != nullptr || !FApplication.HasBackend())
        return;
    bool printed = true;
    try {
        ShowBox(nullptr, message, printed);
    } catch (const std::exception& failure) {
        Print(MessageOf(failure));
    }
}

void TErrorReporter::Print(const std::string& text) const noexcept
{
    const std::string line = ConsoleText(FApplication.Title + ": " + text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

namespace {

// Blocks `forms` for as long as it lives, and gives each back the state it had: a box over
// another leaves the owner blocked for the first.
class TBlockForms {
public:
    explicit TBlockForms(const std::vector<TForm*>& forms)
    {
        for (TForm* form : forms) {
            FBefore.emplace_back(form, form->InputBlocked());
            form->SetInputBlocked(true);
        }
    }
    ~TBlockForms()
    {
        for (auto& [form, blocked] : FBefore)
            form->SetInputBlocked(blocked);
    }
    TBlockForms(const TBlockForms&) = delete;
    TBlockForms& operator=(const TBlockForms&) = delete;

private:
    std::vector<std::pair<TForm*, bool>> FBefore;
};

} // namespace

void TErrorReporter::ShowBox(TForm* owner, const std::string& text, bool& printed)
{
    IBackend& backend = FApplication.Backend();
    IWindowHost* ownerHost = owner != nullptr ? owner->Host() : nullptr;
    const std::string shown = DisplayText(text);
    if (backend.HasNativeMessageBox()) {
        backend.ShowMessage(ownerHost, FApplication.Title, shown);
        return;
    }
    // The box is not one of the application's forms: an error raised while it is up leaves
    // through here rather than asking for another box.
    TMessageForm box;
    box.Prepare(backend, ownerHost, FApplication.Title, shown);
    if (box.TextCut() && !printed) {
        Print(text);
        printed = true;
    }
    std::vector<TForm*> below = FApplication.Forms();
    below.insert(below.end(), FOpenBoxes.begin(), FOpenBoxes.end());
    const TBlockForms block(below);
    FOpenBoxes.push_back(&box);
    struct TPopBox {
        std::vector<TForm*>& Boxes;
        ~TPopBox() { Boxes.pop_back(); }
    } popBox{FOpenBoxes};
    box.ShowModal(backend, ownerHost);
}

int RunProgram(const std::function<void()>& program)
{
    ReportMemoryShortage();
    int code = 0;
    try {
        program();
    } catch (const std::exception& error) {
        // Out of memory, a box would fail as the start did: the error is printed, and where it came
        // from the window system (a display that seemed to go, say) what it came of after it.
        if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
            Application.Errors().Print(MessageOf(error));
        } else if (NearAddressSpaceLimit()) {
            const std::string message = MessageOf(error);
            Application.Errors().Print(message);
            if (message.rfind("Too little memory", 0) != 0)
                Application.Errors().Print(TooLittleMemory());
        } else {
            Application.Errors().ShowFatal(error);
        }
        code = 1;
    }
    Application.Shutdown();
    return code;
}

} // namespace Fw
