#pragma once

// What the running system's file of the run-time library (SysUtilsPosix.cpp or SysUtilsWin32.cpp,
// chosen by the build) gives the portable code of core. For core's own use.

#include <string>
#include <string_view>

namespace Fw {

// The running executable as the system names it, with or without its folder and extension; may
// be empty.
[[nodiscard]] std::string ProgramPath();

// The separator of the user's regional settings by the rules of TimeSeparatorFromSetting; the
// colon where the settings cannot be read.
[[nodiscard]] std::string ReadLocaleTimeSeparator();

#ifndef _WIN32
// The separator of a locale whose time format (nl_langinfo(T_FMT)) is `timeFormat`, in the
// character set named `codeset` (iconv's names): the format is converted to UTF-8 first and then
// read by TimeSeparatorFromTimeFormat; an unknown codeset or a sequence invalid in it gives the
// colon.
[[nodiscard]] std::string TimeSeparatorOfLocale(std::string_view timeFormat, const char* codeset);
#endif

} // namespace Fw
