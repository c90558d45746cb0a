// The Windows side of the run-time library: the local clock and the regional time separator.

#include "core/SysUtils.h"

#include "backends/win32/WinText.h"

#include <windows.h>

#include <string>

namespace Fw {

TDateTime LocalClock()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return EncodeTime(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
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
