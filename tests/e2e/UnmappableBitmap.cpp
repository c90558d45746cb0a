// The program's window whose work bitmap is already mapped when a run starts, so that every run
// fails at its first map and raises its error from the click handler; in all else the program.
// With TARROWBY_TEST_ERROR set, the click handler raises an error with that message instead (a
// long one, to show how the box lays it out).
#include "app/frmMain.h"
#include "backends/PlatformBackend.h"
#include "core/SysUtils.h"
#include "core/Exceptions.h"
#include "ui/Application.h"

#include <cstdlib>
#include <string>

namespace {

class TUnmappableForm1 : public frmMain::TForm1 {
public:
    // Once the description is read, the creation handler is wrapped: after FormCreate has made
    // the bitmap, the bitmap is mapped and held so until the form goes.
    void Loaded() override
    {
        TForm1::Loaded();
        OnCreate = [this, create = OnCreate](Fw::TObject* sender) {
            create(sender);
            if (!FBmp->Map(Fw::TMapAccess::maWrite, FHeld))
                throw Fw::EBitmapError("the test could not hold the work bitmap mapped");
        };
        if (const char* message = std::getenv("TARROWBY_TEST_ERROR"))
            btnStart->OnClick = [message = std::string(message)](Fw::TObject*) { throw Fw::EBitmapError(message); };
    }

private:
    Fw::TBitmapData FHeld;
};

TUnmappableForm1* Form = nullptr;

} // namespace

int main()
{
    return Fw::RunProgram([] {
        Fw::ConfigureProcess();
        Fw::Application.UseBackend(Fw::CreatePlatformBackend());
        Fw::Application.Initialize();
        Fw::Application.CreateForm(Form);
        Fw::Application.Run();
    });
}
