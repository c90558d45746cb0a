#include "app/frmMain.h"
#include "ui/Application.h"

int main()
{
    return Fw::RunProgram([] {
        Fw::Application.Initialize();
        Fw::Application.CreateForm(frmMain::Form1);
        Fw::Application.Run();
    });
}
