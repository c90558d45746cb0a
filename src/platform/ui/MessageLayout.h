#pragma once

// How the framework's message box sets out its text: what it shows of a message, and where the
// message and OK stand for the renderer's real text metrics.

#include <string>
#include <string_view>

namespace Fw {

// The text a box shows for `message`, one character for each of the message's (but "\r\n", one
// line break): line breaks as "\n" (also "\r\n" and a lone "\r"), a control character as its picture (U+2400 to
// U+241F, U+2421 for DEL: a NUL byte as "␀"), and a byte that is no part of valid UTF-8 as U+FFFD,
// so that no character stops, hides or garbles the rest. Tabs stay.
[[nodiscard]] std::string DisplayText(std::string_view message);

} // namespace Fw
