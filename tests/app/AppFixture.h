#pragma once

#include "app/frmMain.h"
#include "backends/headless/HeadlessBackend.h"
#include "core/SysUtils.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <memory>

// The main window built from its real description on the headless backend, shown, with the
// button focused, as the application builds it at start-up.
class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<Fw::THeadlessBackend>();
        Backend = backend.get();
        App.UseBackend(std::move(backend));
        App.CreateForm(Form);
        App.CreateForms();
        App.ShowMainForm();
        Window = Backend->LastWindow();
        ASSERT_NE(Window, nullptr);
    }

    void TearDown() override
    {
        App.DestroyForms();
        Fw::SetClock({});
    }

    // Maps the work bitmap and hands each pixel's word to `fill(x, y)`.
    template <class F>
    void FillBitmap(F fill)
    {
        Fw::TBitmapData data;
        ASSERT_TRUE(Form->FBmp->Map(Fw::TMapAccess::maWrite, data));
        for (int y = 0; y < Form->FBmp->Height(); ++y)
            for (int x = 0; x < Form->FBmp->Width(); ++x)
                static_cast<std::uint32_t*>(data.Data)[y * (data.Pitch / 4) + x] = fill(x, y);
        Form->FBmp->Unmap(data);
    }

    // Centre of the start button in client coordinates.
    static constexpr float BUTTON_X = 56;
    static constexpr float BUTTON_Y = 520;

    Fw::TApplication App;
    Fw::THeadlessBackend* Backend = nullptr;
    Fw::THeadlessWindow* Window = nullptr;
    frmMain::TForm1* Form = nullptr;
};
