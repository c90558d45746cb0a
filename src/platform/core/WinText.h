#pragma once

// Text conversions between the framework's UTF-8 and the UTF-16 of the Windows API (Windows
// builds only).

#include <string>
#include <string_view>

namespace Fw {

// UTF-16 of UTF-8 `text`; an invalid sequence becomes U+FFFD.
[[nodiscard]] std::wstring Utf8ToWide(std::string_view text);

// UTF-8 of UTF-16 `text`; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);

} // namespace Fw
