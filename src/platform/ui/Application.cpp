#include "ui/Application.h"

#include "core/Exceptions.h"
#include "core/LocaleTime.h"
#include "core/SysUtils.h"
#include "ui/MessageForm.h"

#include <cstdio>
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

void TApplication::ShowException(const std::exception& error)
{
    try {
        ShowMessage(MainForm(), error.what());
    } catch (const std::exception& failure) {
        // What went wrong must not be lost behind the box's own failure, which leaves from here
        // and is printed after it.
        std::fprintf(stderr, "%s: %s\n", Title.c_str(), error.what());
        throw EMessageBoxError(failure.what());
    }
}

void TApplication::ShowMessage(TForm* owner, const std::string& text)
{
    IBackend& backend = Backend();
    IWindowHost* ownerHost = owner != nullptr ? owner->Host() : nullptr;
    if (backend.HasNativeMessageBox()) {
        backend.ShowMessage(ownerHost, Title, text);
        return;
    }
    // The forms take no input while the box is up, and get back what they had when it goes (a
    // box over another, for a paint that failed meanwhile, leaves them blocked for the first).
    struct TBlockForms {
        std::vector<std::pair<TForm*, bool>> Before;
        explicit TBlockForms(const std::vector<TLiveForm>& forms)
        {
            for (const auto& live : forms)
                if (live.Form) {
                    Before.emplace_back(live.Form.get(), live.Form->InputBlocked());
                    live.Form->SetInputBlocked(true);
                }
        }
        ~TBlockForms()
        {
            for (auto& [form, blocked] : Before)
                form->SetInputBlocked(blocked);
        }
    } block(FForms);
    // The box is not one of the application's forms: an error raised while it is up leaves
    // through here rather than asking for another box.
    TMessageForm box;
    box.ShowModal(backend, ownerHost, Title, text);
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
        std::fprintf(stderr, "%s: %s\n", Title.c_str(), error.what());
    }
}

void TApplication::Shutdown()
{
    DestroyFormsReporting();
    FForms.clear();
    FPending.clear();
    FBackend.reset();
}

namespace {

int RunUnderHandler(const std::function<void()>& program)
{
    try {
        program();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", Application.Title.c_str(), error.what());
        if (Application.HasBackend()) {
            try {
                Application.ShowMessage(nullptr, error.what());
            } catch (const std::exception&) {
                // The message is on standard error already; nothing more can be shown.
            }
        }
        return 1;
    }
}

} // namespace

int RunProgram(const std::function<void()>& program)
{
    const int code = RunUnderHandler(program);
    Application.Shutdown();
    return code;
}

} // namespace Fw
