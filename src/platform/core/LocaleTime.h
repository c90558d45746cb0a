#pragma once

// The user's regional settings for times, and the rules that find the time separator in what the
// system's locale says.

#include <string>
#include <string_view>

namespace Fw {

// Reads the user's regional settings once into FormatSettings (called by Application.Initialize).
void LoadFormatSettings();

// The time separator that a POSIX time format in UTF-8 (nl_langinfo(T_FMT) style) implies: the
// text between its hour and minute fields, and where the format has a second field, only if the
// same text also stands between the minute and second fields; then by TimeSeparatorFromSetting.
// The colon for anything else, including a format with no such pair of fields.
[[nodiscard]] std::string TimeSeparatorFromTimeFormat(std::string_view timeFormat);

// The time separator that a regional setting of that name implies: one character (one valid
// UTF-8 sequence) as it is, empty as empty, anything longer or not valid UTF-8 as the colon.
[[nodiscard]] std::string TimeSeparatorFromSetting(std::string_view setting);

} // namespace Fw
