// The Windows side of the run-time library: process settings, the local clock, the program's name
// and the regional time separator.

#include "core/LocaleTime.h"
#include "core/SysUtils.h"

#include "core/SysUtilsSystem.h"
#include "core/WinText.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Fw {

void ConfigureProcess()
{
    // Windows' heap needs no tuning for the framework's large pixel blocks.
}

void MarkRunning(std::string_view id)
{
    // The handle stays open for the life of the process, which the system closes at its end. An
    // installer that finds the mutex knows the program's files are in use.
    (void)CreateMutexW(nullptr, FALSE, Utf8ToWide(id).c_str());
}

void UseParentConsole()
{
    // A GUI program started from a console has no standard handles unless they were redirected.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((output != nullptr && output != INVALID_HANDLE_VALUE) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::FILE* unused = nullptr;
    (void)freopen_s(&unused, "CONOUT$", "w", stdout);
    (void)freopen_s(&unused, "CONOUT$", "w", stderr);
}

TDateTime LocalClock()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return EncodeTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

std::string ProgramPath()
{
    return _pgmptr != nullptr ? _pgmptr : "";
}

std::string ReadLocaleTimeSeparator()
{
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, nullptr, 0);
    if (length <= 0)
        return ":";
    std::wstring setting(static_cast<std::size_t>(length), L'\0');
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, setting.data(), length) <= 0)
        return ":";
    setting.resize(setting.find(L'\0') == std::wstring::npos ? setting.size() : setting.find(L'\0'));
    return TimeSeparatorFromSetting(WideToUtf8(setting));
}

} // namespace Fw
