#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Fw {

// Days since the epoch; the fractional part is the time of day as a fraction of 24 hours.
using TDateTime = double;

constexpr std::int64_t MS_PER_DAY = 24LL * 60 * 60 * 1000;

// Settings that text formatting of dates and times follows.
struct TFormatSettings {
    std::string TimeSeparator = ":";  // replaces each ':' of a time pattern; may be empty
};

// The process's default settings: read from the user's locale by LoadFormatSettings() at start-up,
// the colon until then.
extern TFormatSettings FormatSettings;


// A time of day built from clock fields; no range check beyond what the arithmetic gives.
[[nodiscard]] TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The current local time of day, from the clock in effect (the system's local clock by default).
[[nodiscard]] TDateTime GetTime();

// The system's local clock: hour, minute, second and millisecond of now, as a time of day.
[[nodiscard]] TDateTime LocalClock();

// Replaces the clock behind GetTime (tests); an empty function restores the local clock.
void SetClock(std::function<TDateTime()> clock);

// Formats the time-of-day part of `value` by `format`: "h"/"hh" hours (00-23), "n"/"nn" minutes,
// "s"/"ss" seconds, "z"/"zzz" milliseconds, ':' the settings' time separator, text in quotes
// literally, every other character as it is. The time is first rounded to the nearest
// millisecond of the day, and 24:00 wraps to 00:00.
[[nodiscard]] std::string FormatDateTime(std::string_view format, TDateTime value,
                                         const TFormatSettings& settings = FormatSettings);

// Makes the running system's process-wide settings that the framework relies on; call once at
// start-up, before any window exists.
void ConfigureProcess();

// Marks the program whose application id is `id` as running until the process ends, for its
// installer and uninstaller to see: on Windows a named mutex of that name; nothing elsewhere.
void MarkRunning(std::string_view id);

// Lets standard output and standard error reach the console that the program was started from
// where they lead nowhere (a Windows GUI program's); nothing where they are connected already.
void UseParentConsole();

// The name of the running executable without folder or extension ("Tarrowby").
[[nodiscard]] std::string ProgramName();

// Writes `text` on standard error as one warning of the program ("Tarrowby: warning: text"), its
// control characters escaped as ConsoleText says, and flushes it: what the program says of a
// trouble below the window that it goes on without.
void Warn(std::string_view text);

#ifndef _WIN32
// What to add to the message of a failed call whose errno is `error` when the cause is the limit
// on open files (ulimit -n) or the system's: the limit, as the tail of a sentence; empty for any
// other cause.
[[nodiscard]] std::string OpenFilesNote(int error);

// 0 if `count` more files can be open at once, else the errno of the first that cannot.
[[nodiscard]] int SpareFilesError(int count);
#endif

// Decimal text of an integer.
[[nodiscard]] std::string IntToStr(std::int64_t value);

} // namespace Fw
