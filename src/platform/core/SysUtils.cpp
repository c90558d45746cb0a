/*
 * Formats times of day and builds the program's name and its console warnings. GetTime asks the
 * clock given to SetClock, or LocalClock when there is none; FormatDateTime turns a time into
 * whole milliseconds, splits them into fields and writes each through AppendPadded. The default
 * settings and the clock are process-wide and have no lock here, so no thread may change them
 * while another reads.
 */
#include "core/SysUtils.h"

#include "core/SysUtilsSystem.h"
#include "core/Utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace Fw {

TFormatSettings FormatSettings;

namespace {

std::function<TDateTime()>& ClockOverride()
{
    // Built on first use, so a clock can be set even from another file's static initialiser.
    static std::function<TDateTime()> clock;
    return clock;
}

void AppendPadded(std::string& out, std::int64_t value, int width)
{
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec;
    const auto length = static_cast<int>(end - digits.data());
    // A minus sign counts towards the width: -5 at width 2 gets no zero.
    out.append(static_cast<std::size_t>(width > length ? width - length : 0), '0');
    out.append(digits.data(), end);
}

// Length of the run of `letter` starting at `format[i]`, case-insensitively.
std::size_t RunLength(std::string_view format, std::size_t i, char letter)
{
    std::size_t n = 0;
    while (i + n < format.size() && (format[i + n] | 0x20) == letter)
        ++n;
    return n;
}

} // namespace

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000
                            + millisecond;
    return static_cast<double>(ms) / static_cast<double>(MS_PER_DAY);
}

TDateTime GetTime()
{
    const auto& clock = ClockOverride();
    return clock ? clock() : LocalClock();
}

void SetClock(std::function<TDateTime()> clock)
{
    ClockOverride() = std::move(clock);
}

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings)
{
    // Round once, to the nearest millisecond of the day, before splitting into fields, so that
    // no field ever shows 1000 ms or 60 s.
    const double dayFraction = std::fabs(value - std::trunc(value));
    // A value of 0.999999999 makes about 86,399,999.91 ms, which rounds to 86,400,000, a whole
    // day, and so wraps to 0 below.
    auto msOfDay = static_cast<std::int64_t>(std::llround(dayFraction * static_cast<double>(MS_PER_DAY)));
    if (msOfDay >= MS_PER_DAY)
        msOfDay -= MS_PER_DAY;
    const std::int64_t hours = msOfDay / 3'600'000;
    const std::int64_t minutes = msOfDay / 60'000 % 60;
    const std::int64_t seconds = msOfDay / 1000 % 60;
    const std::int64_t millis = msOfDay % 1000;

    std::string out;
    out.reserve(format.size() + 8);
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        const char lower = static_cast<char>(c | 0x20);
        if (c == ':') {
            out += settings.TimeSeparator;
            ++i;
        } else if (c == '"' || c == '\'') {
            const auto close = format.find(c, i + 1);
            // A quote left open takes the rest of the format as literal text.
            const auto stop = close == std::string_view::npos ? format.size() : close;
            out.append(format.substr(i + 1, stop - i - 1));
            i = stop == format.size() ? stop : stop + 1;
        } else if (lower == 'h' || lower == 'n' || lower == 's') {
            const std::size_t n = RunLength(format, i, lower);
            const std::int64_t field = lower == 'h' ? hours : lower == 'n' ? minutes : seconds;
            // At most two letters go at once: "hhh" at nine o'clock gives "09" and then "9".
            AppendPadded(out, field, n >= 2 ? 2 : 1);
            i += n >= 2 ? 2 : 1;
        } else if (lower == 'z') {
            const std::size_t n = RunLength(format, i, 'z');
            // Only three letters together are padded: "zz" at 7 ms prints the bare number twice,
            // "77".
            AppendPadded(out, millis, n >= 3 ? 3 : 1);
            i += n >= 3 ? 3 : 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string ProgramName()
{
    const std::string path = ProgramPath();
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A dot in front starts no extension: ".tool" stays whole, while "tool.exe" becomes "tool".
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? "Application" : name;
}

std::string IntToStr(std::int64_t value)
{
    std::string out;
    AppendPadded(out, value, 1);
    return out;
}

void Warn(std::string_view text)
{
    // The newline is added after ConsoleText, which would escape it as a control character.
    const std::string line = ConsoleText(ProgramName() + ": warning: " + std::string(text)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace Fw
