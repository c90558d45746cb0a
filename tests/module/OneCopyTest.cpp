// One copy of the framework in a process that loads a module: the probe module, built as the X11
// module is, reads and changes the framework's state, and the program sees the same state.

#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

class TOneCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Module = dlopen(STATE_PROBE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Module, nullptr) << dlerror();
        Time = reinterpret_cast<Fw::TDateTime (*)()>(dlsym(Module, "ProbeTime"));
        SetSeparator = reinterpret_cast<void (*)(const char*)>(dlsym(Module, "ProbeSetTimeSeparator"));
        Separator = reinterpret_cast<const char* (*)()>(dlsym(Module, "ProbeTimeSeparator"));
        ASSERT_TRUE(Time != nullptr && SetSeparator != nullptr && Separator != nullptr);
    }

    void TearDown() override
    {
        Fw::SetClock({});
        Fw::FormatSettings = {};
    }

    void* Module = nullptr;
    Fw::TDateTime (*Time)() = nullptr;
    void (*SetSeparator)(const char*) = nullptr;
    const char* (*Separator)() = nullptr;
};

TEST_F(TOneCopyTest, TheModuleReadsTheClockTheProgramSet)
{
    const Fw::TDateTime noon = Fw::EncodeTime(12, 0, 0, 0);
    Fw::SetClock([noon] { return noon; });
    EXPECT_EQ(Time(), noon);
    Fw::SetClock({});
    EXPECT_NE(Time(), noon);
}

TEST_F(TOneCopyTest, TheProgramFormatsWithTheSettingsTheModuleSet)
{
    Fw::FormatSettings.TimeSeparator = "h";
    EXPECT_EQ(std::string(Separator()), "h");
    SetSeparator(".");
    EXPECT_EQ(Fw::FormatSettings.TimeSeparator, ".");
    EXPECT_EQ(Fw::FormatDateTime("hh:nn", Fw::EncodeTime(9, 5, 0, 0)), "09.05");
}

} // namespace
