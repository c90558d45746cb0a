#include "app/frmMain.h"
#include "backends/PlatformBackend.h"
#include "ui/Application.h"

int main()
{
    return Fw::RunProgram([] {
        // The platform first: the window system of the running system.
        Fw::Application.UseBackend(Fw::CreatePlatformBackend());
        Fw::Application.Initialize();
        Fw::Application.CreateForm(frmMain::Form1);
        Fw::Application.Run();
    });
}
