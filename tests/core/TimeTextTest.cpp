// Time of day as the result lines show it: "hh:nn:ss zzz" with the settings' time separator,
// rounded to the nearest millisecond of the day; the clock behind GetTime; integer text.

#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// "nn" is the minute. The colons stand for the separator of the settings, while the space before
// the milliseconds stays as it is: with "." the time 9:05:03.007 reads "09.05.03 007".
constexpr const char* PATTERN = "hh:nn:ss zzz";

// A time of day from clock fields with a fractional second, as the local clock could give it.
Fw::TDateTime TimeOf(int hour, int minute, double seconds)
{
    // A time of day is a fraction of the day's 86400 seconds, so 12:00:00 is 0.5.
    return ((hour * 60.0 + minute) * 60.0 + seconds) / (24.0 * 60 * 60);
}

// Works on settings of its own, so the shared Fw::FormatSettings stays untouched.
Fw::TFormatSettings WithSeparator(std::string separator)
{
    Fw::TFormatSettings settings;
    settings.TimeSeparator = std::move(separator);
    return settings;
}

TEST(FormatDateTime, TimeOfDayTable)
{
    struct Case {
        const char* name;
        Fw::TDateTime value;
        const char* separator;
        const char* expected;
    };
    // Rounding carries through all fields: 12:34:59.9996 is 45299999.6 ms, which becomes 45300000
    // and reads 12:35:00 000. 23:59:59.9996 reaches the full 86400000 and wraps to midnight. Whole
    // days, such as 45000.0, are dropped. The multi-byte text is split into several literals
    // because a hex escape would take in the digits that follow it.
    const Case cases[] = {
        {"leading zeros", Fw::EncodeTime(9, 5, 3, 7), ":", "09:05:03 007"},
        {"midnight", Fw::EncodeTime(0, 0, 0, 0), ":", "00:00:00 000"},
        {"last millisecond of the day", Fw::EncodeTime(23, 59, 59, 999), ":", "23:59:59 999"},
        {"afternoon", Fw::EncodeTime(17, 42, 31, 250), ":", "17:42:31 250"},
        {"rounds down below half a millisecond", TimeOf(12, 0, 0.0004), ":", "12:00:00 000"},
        {"rounds up to the next second, never 1000", TimeOf(12, 0, 0.9996), ":", "12:00:01 000"},
        {"carry into the minutes", TimeOf(12, 34, 59.9996), ":", "12:35:00 000"},
        {"carry into the hours", TimeOf(9, 59, 59.9997), ":", "10:00:00 000"},
        {"wraps to midnight", TimeOf(23, 59, 59.9996), ":", "00:00:00 000"},
        {"date part ignored", 45000.0 + Fw::EncodeTime(6, 30, 0, 1), ":", "06:30:00 001"},
        {"another one-character separator", Fw::EncodeTime(9, 5, 3, 7), ".", "09.05.03 007"},
        {"empty separator runs the fields together", Fw::EncodeTime(9, 5, 3, 7), "", "090503 007"},
        {"multi-byte separator", Fw::EncodeTime(9, 5, 3, 7), "\xE2\x88\xB6",
         "09\xE2\x88\xB6" "05\xE2\x88\xB6" "03 007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::FormatDateTime(PATTERN, c.value, WithSeparator(c.separator)), c.expected);
    }
}

TEST(FormatDateTime, DefaultSettingsAreUsedWhenNoneArePassed)
{
    const std::string saved = Fw::FormatSettings.TimeSeparator;
    // Differs from the usual colon, so the result shows that the shared settings were read.
    Fw::FormatSettings.TimeSeparator = "-";
    const std::string text = Fw::FormatDateTime(PATTERN, Fw::EncodeTime(1, 2, 3, 4));
    Fw::FormatSettings.TimeSeparator = saved;
    EXPECT_EQ(text, "01-02-03 004");
}

TEST(Clock, SetClockReplacesAndAnEmptyFunctionRestoresTheLocalClock)
{
    Fw::SetClock([] { return Fw::EncodeTime(8, 0, 0, 0); });
    EXPECT_EQ(Fw::GetTime(), Fw::EncodeTime(8, 0, 0, 0));

    // Comes before the possible skip below, so the fixed clock is never left behind for other
    // tests.
    Fw::SetClock({});
    // The two direct readings bracket the one from GetTime. At midnight the time of day falls back
    // to 0, the later reading is then the smaller, and the bracket proves nothing.
    const Fw::TDateTime before = Fw::LocalClock();
    const Fw::TDateTime now = Fw::GetTime();
    const Fw::TDateTime after = Fw::LocalClock();
    if (after < before)
        GTEST_SKIP() << "the local clock passed midnight during the test";
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_GE(now, 0.0);
    EXPECT_LT(now, 1.0);
}

TEST(IntToStr, DecimalText)
{
    struct Case {
        std::int64_t value;
        const char* expected;
    };
    // The smallest value has no positive counterpart in 64 bits, so it cannot be converted by
    // negating it first.
    const Case cases[] = {
        {0, "0"}, {7, "7"}, {2560, "2560"}, {-42, "-42"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Fw::IntToStr(c.value), c.expected);
    }
}

} // namespace
