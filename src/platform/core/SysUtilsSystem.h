#pragma once

// What the running system's file of the run-time library (SysUtilsPosix.cpp or SysUtilsWin32.cpp,
// chosen by the build) gives the portable code of core. For core's own use.

#include <string>

namespace Fw {

// The running executable as the system names it, with or without its folder and extension; may
// be empty.
[[nodiscard]] std::string ProgramPath();

// The separator of the user's regional settings by the rules of TimeSeparatorFromSetting; the
// colon where the settings cannot be read.
[[nodiscard]] std::string ReadLocaleTimeSeparator();

} // namespace Fw
