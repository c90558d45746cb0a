#pragma once

#include "app/frmMain.h"
#include "backends/HeadlessPlatform.h"
#include "core/SysUtils.h"
#include "support/Pixels.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <memory>

// The main window built from its real description on the headless backend, shown, with the
// button focused, as the application builds it at start-up.
class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = Fw::CreateHeadlessBackend();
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

    // Stores `fill(x, y)` into every pixel of the work bitmap through a write mapping.
    template <class F>
    void FillBitmap(F fill)
    {
        TestPixels::FillBitmap(*Form->FBmp, fill);
    }

    // Centre of the start button in client coordinates.
    static constexpr float BUTTON_X = 56;
    static constexpr float BUTTON_Y = 520;

    Fw::TApplication App;
    Fw::THeadlessBackend* Backend = nullptr;
    Fw::THeadlessWindow* Window = nullptr;
    frmMain::TForm1* Form = nullptr;
};
