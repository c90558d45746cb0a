// The time separator as the user's regional settings give it on Windows. The test changes the
// user's setting (in the test's own Wine prefix) and puts it back afterwards.

#include "core/LocaleTime.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Checks that the time separator set in Windows reaches Fw::FormatSettings and, through it, the
// text of Fw::FormatDateTime, and that Fw::GetTime agrees with the local clock. The fixture keeps
// the user's separator before a test and writes it back afterwards, so the cases can change the
// real setting. A case writes the setting, reloads the format settings and only then reads them.
class WinLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t saved[16] = {};
        ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, saved, 16), 0);
        FSaved = saved;
    }
    void TearDown() override
    {
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, FSaved.c_str());
        Fw::FormatSettings.TimeSeparator.assign(1, ':');
    }

    std::wstring FSaved;
};

TEST_F(WinLocale, TheUsersTimeSeparatorReachesFormatSettingsByTheOneCharacterRule)
{
    struct Case {
        const char* name;
        const wchar_t* setting;
        std::string expected;
    };
    // Expected texts are UTF-8: U+00B7 takes two bytes and U+1F552, a surrogate pair in the
    // Windows setting, four. Of "::" only the first colon stays.
    const std::vector<Case> cases = {
        {"a dot", L".", "."},
        {"the colon", L":", ":"},
        {"empty", L"", ""},
        {"a character outside ASCII", L"\u00B7", "\xC2\xB7"},
        {"a character outside the BMP", L"\U0001F552", "\xF0\x9F\x95\x92"},
        {"two characters", L"::", ":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, c.setting));
        // No case expects this mark, so a load that left the field untouched would fail.
        Fw::FormatSettings.TimeSeparator = "?";
        Fw::LoadFormatSettings();
        EXPECT_EQ(Fw::FormatSettings.TimeSeparator, c.expected);
        std::string line = "09";
        line.append(c.expected).append("05").append(c.expected).append("03 007");
        EXPECT_EQ(Fw::FormatDateTime("hh:nn:ss zzz", Fw::EncodeTime(9, 5, 3, 7)), line);
    }
}

TEST_F(WinLocale, GetTimeFollowsTheLocalClock)
{
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const Fw::TDateTime now = Fw::GetTime();
    SYSTEMTIME after{};
    GetLocalTime(&after);
    auto dayMs = [](const SYSTEMTIME& t) {
        return ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    };
    const double ms = now * static_cast<double>(Fw::MS_PER_DAY);
    if (dayMs(after) >= dayMs(before)) {  // not across midnight
        // The time is a fraction of a day; half a millisecond of slack absorbs rounding.
        EXPECT_GE(ms + 0.5, dayMs(before));
        EXPECT_LE(ms - 0.5, dayMs(after));
    }
}

} // namespace
