#pragma once

// Showing an error, in one place: the default reporting of an error raised in an event handler,
// the report of a paint that keeps failing, the last-chance handler of an error that ends the
// program, the choice between the system's message box and the framework's own (TMessageForm),
// the forms blocked while the framework's box is up, and standard error where no box can be shown.

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Fw {

class TApplication;
class TForm;

// The failures of one window's paints. A paint that keeps failing (the bitmap's storage cannot be
// had, say) would show a box after every repaint, and each box's end asks for another repaint: a
// streak of failing paints is reported once, at its start, when its first frame is on the screen
// so that the box stands over a window that shows itself. A paint that succeeds ends the streak.
class TPaintErrorStreak {
public:
    // The outcome of a paint: the first error that its controls raised, or nullptr.
    void Painted(std::exception_ptr failure);
    // The error to report now that the painted frame is on the screen, taken once; nullptr if none.
    [[nodiscard]] std::exception_ptr TakeDue() { return std::exchange(FDue, nullptr); }

private:
    std::exception_ptr FDue;
    bool FFailing = false;
};

// Shows an application's errors and messages to the user.
class TErrorReporter {
public:
    explicit TErrorReporter(TApplication& application) : FApplication(application) {}

    // Runs `action` for a window (an event handler, input, a failed paint's report): an error it
    // raises goes to ShowException and the window carries on. An EMessageBoxError leaves: its
    // error has been printed already, and no box can be shown for it.
    void Guard(const std::function<void()>& action);

    // The default reporting of an error raised in an event handler: a modal message box over the
    // main form with the error's message and one OK button. The program carries on. Where no box
    // can be shown, the error is printed on standard error and the box's failure leaves as
    // EMessageBoxError, to be printed after it.
    void ShowException(const std::exception& error);

    // Shows `text` under the application's Title in a modal box with one OK button over `owner`
    // (nullptr for none), and returns once the user has closed it: the system's own box where the
    // backend has one, else the framework's (TMessageForm), during which the application's forms
    // and the framework's boxes below it take no input. A text that the framework's box must cut
    // is printed whole on standard error before the box shows. Errors of the window system leave
    // from here.
    void ShowMessage(TForm* owner, const std::string& text);

    // The last-chance handler's report of an error that ends the program: printed on standard
    // error, then shown in a box where the application has a backend; the reason that no box
    // could be shown is printed after the error. An EMessageBoxError is only printed.
    void ShowFatal(const std::exception& error) noexcept;

    // Prints `text` on standard error, whole, after the application's Title: its control
    // characters (a NUL too) escaped as ConsoleText says, so that none cuts it short or drives the
    // terminal.
    void Print(const std::string& text) const noexcept;

private:
    // ShowMessage; `printed` says whether `text` is on standard error already, and is set once it is.
    void ShowBox(TForm* owner, const std::string& text, bool& printed);

    TApplication& FApplication;
    // The framework's boxes that are up, the newest last: each blocks those below it.
    std::vector<TForm*> FOpenBoxes;
};

// Runs `program` under the last-chance handler: an error that leaves it is printed on standard
// error and shown in a message box where a display allows (TErrorReporter::ShowFatal). Shuts the
// application down before it returns the exit code, 0 or 1.
[[nodiscard]] int RunProgram(const std::function<void()>& program);

} // namespace Fw
