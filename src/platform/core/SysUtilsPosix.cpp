// The POSIX side of the run-time library: process settings, the local clock, the program's name
// and the locale's time separator.

#include "core/SysUtils.h"

#include "core/SysUtilsSystem.h"

#include <clocale>
#include <ctime>
#include <errno.h>
#include <langinfo.h>
#include <malloc.h>

namespace Fw {

void ConfigureProcess()
{
    // Frames and bitmaps are large blocks that come and go with the window's size. Keeping every
    // such block out of the heap returns its memory when it is freed; with the C library's
    // adaptive threshold a resize could leave megabytes resident for good.
    constexpr int LARGE_BLOCK = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
    mallopt(M_TRIM_THRESHOLD, LARGE_BLOCK);
}

TDateTime LocalClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm fields{};
    localtime_r(&now.tv_sec, &fields);
    return EncodeTime(fields.tm_hour, fields.tm_min, fields.tm_sec,
                      static_cast<int>(now.tv_nsec / 1'000'000));
}

std::string ProgramPath()
{
    return program_invocation_short_name;
}

std::string ReadLocaleTimeSeparator()
{
    // An unknown or broken locale leaves the C library in the "C" locale; say so with the colon
    // rather than trusting whatever that locale's format happens to be.
    if (std::setlocale(LC_TIME, "") == nullptr)
        return ":";
    const char* timeFormat = nl_langinfo(T_FMT);
    if (timeFormat == nullptr)
        return ":";
    return TimeSeparatorFromTimeFormat(timeFormat);
}

} // namespace Fw
