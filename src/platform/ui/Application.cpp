#include "ui/Application.h"

#include "core/Exceptions.h"
#include "core/LocaleTime.h"
#include "core/SysUtils.h"

#include <utility>

namespace Fw {

TApplication Application;

TApplication::TApplication() : Title(ProgramName()) {}

TApplication::~TApplication()
{
    // Forms hold windows of the backend: they go first.
    FForms.clear();
}

void TApplication::Initialize()
{
    LoadFormatSettings();
}

void TApplication::UseBackend(std::unique_ptr<IBackend> backend)
{
    FBackend = std::move(backend);
}

IBackend& TApplication::Backend()
{
    if (!FBackend)
        throw EPlatformError("The application has no window backend: the program must hand it one before Run");
    return *FBackend;
}

void TApplication::CreateForms()
{
    auto pending = std::move(FPending);
    FPending.clear();
    for (auto& request : pending) {
        FForms.push_back({nullptr, request.Clear});
        FForms.back().Form = request.Create();
        TForm& form = *FForms.back().Form;
        form.SetApplication(this);
        form.ReadDescription();
        form.DoCreate();
    }
}

std::vector<TForm*> TApplication::Forms() const
{
    std::vector<TForm*> forms;
    for (const auto& live : FForms)
        if (live.Form)
            forms.push_back(live.Form.get());
    return forms;
}

void TApplication::ShowMainForm()
{
    if (TForm* form = MainForm())
        form->Show(Backend());
}

void TApplication::DestroyForms()
{
    while (!FForms.empty()) {
        TLiveForm live = std::move(FForms.back());
        FForms.pop_back();
        live.Form->DoDestroy();
        live.Form.reset();
        if (live.Clear)
            live.Clear();
    }
}

void TApplication::Run()
{
    // The window system first: without one there is nothing to build the forms for.
    IBackend& backend = Backend();
    // The forms are destroyed on every way out; an error raised while destroying them during
    // the unwinding of another can only be reported on standard error.
    struct TDestroyOnExit {
        TApplication& App;
        ~TDestroyOnExit() { App.DestroyFormsReporting(); }
    } destroyOnExit{*this};
    CreateForms();
    ShowMainForm();
    if (MainForm() != nullptr)
        backend.RunLoop();
}

void TApplication::Terminate()
{
    if (FBackend)
        FBackend->Terminate();
}

void TApplication::DestroyFormsReporting() noexcept
{
    try {
        DestroyForms();
    } catch (const std::exception& error) {
        FErrors.Print(MessageOf(error));
    }
}

void TApplication::Shutdown()
{
    DestroyFormsReporting();
    FForms.clear();
    FPending.clear();
    FBackend.reset();
}

} // namespace Fw
