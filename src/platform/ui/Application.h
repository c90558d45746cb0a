#pragma once

#include "seam/Backend.h"
#include "ui/ErrorReporter.h"
#include "ui/Form.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Fw {

// The application object: owns the backend, the forms and the message loop, and runs the forms'
// life: made from their descriptions, shown, destroyed. Its errors are shown by Errors().
class TApplication {
public:
    TApplication();
    ~TApplication();

    // Title of the application's message boxes.
    std::string Title;
    // The program's icon, given to every window it shows (none by default).
    TWindowIcon Icon;

    // Prepares the application: reads the user's regional settings once.
    void Initialize();

    // Records that a form of class T is to be created into `reference`; the form is built from
    // its description, stored there and sent OnCreate when Run starts. The first form asked
    // for is the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        FPending.push_back({[&reference] {
                                auto form = std::make_unique<T>();
                                reference = form.get();
                                return std::unique_ptr<TForm>(std::move(form));
                            },
                            [&reference] { reference = nullptr; }});
    }

    // Creates the forms asked for, shows the main form and processes messages until it closes,
    // then destroys the forms. Errors while the forms are built leave Run.
    void Run();

    // Hands the application the window backend it runs on: the running system's, chosen by the
    // program's entry point, or the headless one in tests. Needed before Run.
    void UseBackend(std::unique_ptr<IBackend> backend);
    // The backend handed over; raises EPlatformError if there is none.
    [[nodiscard]] IBackend& Backend();
    [[nodiscard]] bool HasBackend() const { return FBackend != nullptr; }

    // The steps of Run, for tests that drive a form without a message loop.
    void CreateForms();
    void ShowMainForm();
    void DestroyForms();

    [[nodiscard]] TForm* MainForm() const { return FForms.empty() ? nullptr : FForms.front().Form.get(); }
    // The forms made so far, the main form first.
    [[nodiscard]] std::vector<TForm*> Forms() const;

    // Where the application's errors and messages are shown.
    [[nodiscard]] TErrorReporter& Errors() { return FErrors; }

    // Ends the message loop after the current message.
    void Terminate();

    // Destroys the forms and releases the backend, with the windows and the display connection
    // it holds: nothing of the window system is left for the global object's destructor at exit.
    void Shutdown();

private:
    // DestroyForms, with an error it raises reported on standard error: used where it may not
    // leave (while another error unwinds, or at shutdown).
    void DestroyFormsReporting() noexcept;

    struct TPendingForm {
        std::function<std::unique_ptr<TForm>()> Create;
        std::function<void()> Clear;
    };
    struct TLiveForm {
        std::unique_ptr<TForm> Form;
        std::function<void()> Clear;
    };

    std::unique_ptr<IBackend> FBackend;
    std::vector<TPendingForm> FPending;
    std::vector<TLiveForm> FForms;
    TErrorReporter FErrors{*this};
};

// The program's application object.
extern TApplication Application;

} // namespace Fw
