#include "app/CommandLine.h"
#include "app/ProgramIcon.h"
#include "app/frmMain.h"
#include "backends/PlatformBackend.h"
#include "core/SysUtils.h"
#include "ui/Application.h"

namespace {

// The application id, which also names the desktop entry, the icon and the metadata.
constexpr char APP_ID[] = "org.tarrowby.Tarrowby";

} // namespace

int main(int argc, char** argv)
{
    // --help and --version are answered before anything of the window system is touched.
    if (const auto answered = CommandLine::Answer(argc, argv))
        return *answered;
    return Fw::RunProgram([] {
        // The platform first: the process's own settings, then the running system's window backend.
        Fw::MarkRunning(APP_ID);
        Fw::ConfigureProcess();
        Fw::Application.UseBackend(Fw::CreatePlatformBackend());
        Fw::Application.Icon = ProgramIcon::Icon();
        Fw::Application.Initialize();
        Fw::Application.CreateForm(frmMain::Form1);
        Fw::Application.Run();
    });
}
