// The time separator: derived from a locale's time format, from a one-setting value, and read
// from the user's locale at start-up.

#include "core/LocaleTime.h"
#include "core/SysUtils.h"

#include "core/SysUtilsSystem.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The separator is what stands between the hour and the minute, if that is one character or
// nothing at all; in other cases the answer is a colon. So "%H.%M" gives ".", "%H%M%S" gives an
// empty text, and "%H..%M" falls back to ":".
TEST(TimeSeparatorFromTimeFormat, LocaleFormats)
{
    struct Case {
        const char* name;
        // Flags, widths and the E and O modifiers do not hide a field: "%-H", "%02H" and "%OH" all
        // count as the hour. Text before the hour has no say, so the dot in "kl. " is passed over.
        // In "%H%%%M" the middle "%%" is a literal percent sign and becomes the separator.
        const char* format;
        // The Japanese and Chinese formats put one sign after the hour and another after the
        // minute. As the two differ, no single separator fits and the colon is expected; without a
        // second field the hour sign itself is returned.
        const char* expected;
    };
    const Case cases[] = {
        {"colon", "%H:%M:%S", ":"},
        {"dot", "%H.%M.%S", "."},
        {"%T expands to hour:minute:second", "%T", ":"},
        {"%R expands to hour:minute", "%R", ":"},
        {"%r expands to a 12-hour time", "%r", ":"},
        {"12-hour clock", "%I:%M:%S %p", ":"},
        {"12-hour clock with a dot", "%I.%M.%S %p", "."},
        {"O modifier", "%OH.%OM", "."},
        {"E modifier", "%EH.%EM", "."},
        {"%k hour", "%k.%M", "."},
        {"%l hour", "%l.%M", "."},
        {"padding flag", "%-H.%M", "."},
        {"width", "%02H.%M", "."},
        {"hour field after other text", "kl. %H.%M %z", "."},
        {"AM/PM marker first", "%p %I.%M", "."},
        {"fields run together", "%H%M%S", ""},
        {"a letter between", "%Hh%M", "h"},
        {"three-byte UTF-8 character", "%H\xE2\x88\xB6%M", "\xE2\x88\xB6"},
        {"two-byte UTF-8 character", "%H\xC2\xB7%M", "\xC2\xB7"},
        {"literal percent", "%H%%%M", "%"},
        {"two characters between", "%H..%M", ":"},
        {"a UTF-8 character and more", "%H\xC2\xB7.%M", ":"},
        {"no hour field", "%M.%S", ":"},
        {"hour without minute", "%H.%S", ":"},
        {"hour last", "%M.%H", ":"},
        {"empty format", "", ":"},
        {"format ending in %", "%H.%M%", ":"},
        {"format ending in a modifier", "%H.%M %O", ":"},
        {"truncated UTF-8 character between", "%H\xE2\x88%M", ":"},
        // Where there is a second field, the text before the minute must stand before it too.
        {"dot before the minute, colon before the second", "%H.%M:%S", ":"},
        {"dot before the minute, nothing before the second", "%H.%M%S", ":"},
        {"fields run together, then a dot", "%H%M.%S", ":"},
        {"second field not after the minute", "%H.%M %p %S", ":"},
        {"second field with a modifier", "%OH.%OM.%OS", "."},
        {"ja_JP: hour, minute and second signs", "%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92", ":"},
        {"zh_CN", "%H\xE6\x97\xB6%M\xE5\x88\x86%S\xE7\xA7\x92", ":"},
        {"zh_SG", "%H\xE6\x97\xB6%M\xE5\x88\x86%S\xE7\xA7\x92 %Z", ":"},
        {"zh_HK", "%p %I\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92 %Z", ":"},
        {"zh_TW", "%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92", ":"},
        {"hour sign, no second field", "%H\xE6\x99\x82%M", "\xE6\x99\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": \"" + c.format + "\"");
        EXPECT_EQ(Fw::TimeSeparatorFromTimeFormat(c.format), c.expected);
    }
}

// The setting is the separator itself and not a format. It is kept when it is empty or exactly one
// well-formed UTF-8 character, whatever its length in bytes.
TEST(TimeSeparatorFromSetting, OneCharacterEmptyOrColon)
{
    struct Case {
        const char* name;
        const char* setting;
        const char* expected;
    };
    // The malformed cases sit at the edges of UTF-8: C0 AE spells "." (0x2E) in two bytes, E0 82
    // B7 spells U+00B7 in three, ED A0 80 would be the surrogate U+D800 and F4 90 80 80 would be
    // U+110000, one past the last code point.
    const Case cases[] = {
        {"empty", "", ""},
        {"colon", ":", ":"},
        {"dot", ".", "."},
        {"two-byte UTF-8 character", "\xC2\xB7", "\xC2\xB7"},
        {"three-byte UTF-8 character", "\xE2\x88\xB6", "\xE2\x88\xB6"},
        {"four-byte UTF-8 character", "\xF0\x9F\x95\x92", "\xF0\x9F\x95\x92"},
        {"two characters", "ab", ":"},
        {"a UTF-8 character and one more", "\xC2\xB7.", ":"},
        {"lone invalid byte", "\xFF", ":"},
        {"lone continuation byte", "\x80", ":"},
        {"truncated sequence", "\xE2\x88", ":"},
        {"bad continuation", "\xC2.", ":"},
        {"overlong form of '.'", "\xC0\xAE", ":"},
        {"overlong three-byte form", "\xE0\x82\xB7", ":"},
        {"surrogate", "\xED\xA0\x80", ":"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", ":"},
        {"lead byte F5", "\xF5\x80\x80\x80", ":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::TimeSeparatorFromSetting(c.setting), c.expected);
    }
}

#ifndef _WIN32
// The same bytes mean different things by codeset: C3 A9 is one character in UTF-8 but two in
// ISO-8859-1, where it therefore gives the colon. The separator always comes back in UTF-8, so the
// Latin-1 byte B7 is returned as C2 B7.
TEST(TimeSeparatorOfLocale, TheFormatIsReadInItsOwnCodeset)
{
    struct Case {
        const char* name;
        const char* format;
        const char* codeset;
        const char* expected;
    };
    // Text that cannot be converted gives the colon: GB2312's lead byte CA followed by "%" is no
    // character. An unknown codeset does so too, even for "%H.%M.%S", whose bytes are plain ASCII.
    const Case cases[] = {
        {"UTF-8 middle dot", "%H\xC2\xB7%M\xC2\xB7%S", "UTF-8", "\xC2\xB7"},
        {"UTF-8 with an invalid byte", "%H\xFF%M\xFF%S", "UTF-8", ":"},
        {"UTF-8 overlong '.'", "%H\xC0\xAE%M\xC0\xAE%S", "UTF-8", ":"},
        {"Latin-1 middle dot: one character, two bytes in UTF-8", "%H\xB7%M\xB7%S", "ISO-8859-1", "\xC2\xB7"},
        {"Latin-1 \"\xC3\x83\xC2\xA9\": two characters", "%H\xC3\xA9%M\xC3\xA9%S", "ISO-8859-1", ":"},
        {"Latin-1 dot", "%H.%M", "ISO-8859-1", "."},
        {"GB2312 zh_CN format", "%H\xCA\xB1%M\xB7\xD6%S\xC3\xEB", "GB2312", ":"},
        {"GB2312 hour sign, no second field", "%H\xCA\xB1%M", "GB2312", "\xE6\x97\xB6"},
        {"GB2312 lead byte without its trail byte", "%H\xCA%M", "GB2312", ":"},
        {"GB18030 hour sign, no second field", "%H\xCA\xB1%M", "GB18030", "\xE6\x97\xB6"},
        {"EUC-JP ja_JP format", "%H\xBB\xFE%M\xCA\xAC%S\xC9\xC3", "EUC-JP", ":"},
        {"EUC-JP hour sign, no second field", "%H\xBB\xFE%M", "EUC-JP", "\xE6\x99\x82"},
        {"ASCII with a byte above 0x7F", "%H\xB7%M\xB7%S", "ANSI_X3.4-1968", ":"},
        {"unknown codeset", "%H.%M.%S", "NO-SUCH-CODESET", ":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::TimeSeparatorOfLocale(c.format, c.codeset), c.expected);
    }
}

// Sets LC_ALL for the life of the object and puts the environment and the C library's time
// locale back afterwards, so that the other tests see the process as it was.
class TLocaleEnvironment {
public:
    explicit TLocaleEnvironment(const char* locale)
    {
        // The old value is copied into a string because the pointer from getenv may not outlive
        // the setenv below.
        if (const char* old = std::getenv("LC_ALL"))
            FSaved = old;
        // LC_ALL outranks LC_TIME and LANG, so the user's own settings cannot change the result.
        setenv("LC_ALL", locale, 1);
    }
    ~TLocaleEnvironment()
    {
        if (FSaved)
            setenv("LC_ALL", FSaved->c_str(), 1);
        else
            unsetenv("LC_ALL");
        // These two are not saved but set to fixed values: "C", the locale every C program starts
        // in, and the colon.
        std::setlocale(LC_TIME, "C");
        Fw::FormatSettings.TimeSeparator = ":";
    }
    // A copy would restore the environment a second time when it is destroyed.
    TLocaleEnvironment(const TLocaleEnvironment&) = delete;
    TLocaleEnvironment& operator=(const TLocaleEnvironment&) = delete;

private:
    // Empty when LC_ALL was not set, which differs from being set to an empty text: the destructor
    // then removes the variable.
    std::optional<std::string> FSaved;
};

TEST(LoadFormatSettings, TheCLocaleAndAnUnknownLocaleGiveTheColon)
{
    for (const char* locale : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
        SCOPED_TRACE(locale);
        // Must exist before LoadFormatSettings runs, and goes at the end of each turn, so each
        // locale starts from the restored state.
        TLocaleEnvironment environment(locale);
        // A value no case expects. Had the colon been left in place, the check would pass even if
        // nothing were loaded.
        Fw::FormatSettings.TimeSeparator = "?";
        Fw::LoadFormatSettings();
        EXPECT_EQ(Fw::FormatSettings.TimeSeparator, ":");
    }
}

TEST(LoadFormatSettings, RealLocales)
{
    struct Case {
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"fi_FI.UTF-8", "."},   // "%H.%M.%S"
        {"nb_NO.UTF-8", "."},   // "kl. %H.%M %z"
        {"en_US.UTF-8", ":"},   // "%r"
        {"de_DE.UTF-8", ":"},   // "%T"
        {"ja_JP.UTF-8", ":"},   // "%H時%M分%S秒"
        {"zh_CN.UTF-8", ":"},   // "%H时%M分%S秒"
    };
    int tested = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        TLocaleEnvironment environment(c.locale);
        // The empty name makes the C library take the locale from the environment, here LC_ALL as
        // just set. A null result leaves the locale unchanged, and the turn is passed over.
        if (std::setlocale(LC_TIME, "") == nullptr)
            continue;  // not installed here
        Fw::FormatSettings.TimeSeparator = "?";
        Fw::LoadFormatSettings();
        EXPECT_EQ(Fw::FormatSettings.TimeSeparator, c.expected);
        ++tested;
    }
    // One installed locale is enough for the test to count; it is reported as skipped only when no
    // case could be checked.
    if (tested == 0)
        GTEST_SKIP() << "none of the locales is installed";
}
#endif

} // namespace
