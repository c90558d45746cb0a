#include "app/frmMain.h"
#include "backends/HeadlessPlatform.h"
#include "core/Exceptions.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// When RunProgram returns, nothing of the window system is left in the global application: its
// destructor, run by exit(), must not talk to a display that may be gone.
TEST(ShutdownTest, RunProgramReleasesTheFormsAndTheBackendOnEveryWayOut)
{
    struct Case {
        const char* Name;
        std::function<void()> End;
        int ExpectedCode;
    };
    const Case cases[] = {
        {"the program ends", [] {}, 0},
        {"an error leaves it", [] { throw Fw::EPlatformError("the display went away"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int code = Fw::RunProgram([&c] {
            Fw::Application.UseBackend(Fw::CreateHeadlessBackend());
            Fw::Application.CreateForm(frmMain::Form1);
            Fw::Application.CreateForms();
            ASSERT_NE(frmMain::Form1, nullptr);
            c.End();
        });
        EXPECT_EQ(code, c.ExpectedCode);
        EXPECT_FALSE(Fw::Application.HasBackend());
        EXPECT_EQ(Fw::Application.MainForm(), nullptr);
        EXPECT_EQ(frmMain::Form1, nullptr);
    }
}

} // namespace
