#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Fw {

// One character at the start of UTF-8 text: its code point and how many bytes it takes (1 to 4).
// Length 0 where the text starts with no valid sequence: it is empty, or starts with a stray or
// missing continuation byte, an overlong form, a surrogate, or a code beyond U+10FFFF.
struct TUtf8Char {
    char32_t Code = 0;
    std::size_t Length = 0;
};

[[nodiscard]] TUtf8Char DecodeUtf8(std::string_view text);
// The UTF-8 of code point `code` (up to U+10FFFF).
[[nodiscard]] std::string EncodeUtf8(char32_t code);

// The characters of UTF-8 `text`, as text is counted and drawn: each byte that starts no valid
// sequence is one character, U+FFFD.
[[nodiscard]] std::u32string Utf8Characters(std::string_view text);

// What standard error shows of `message`, one line of the terminal for each of its lines: line
// breaks as "\n" (also "\r\n" and a lone "\r"), tabs as they are, every other control character
// escaped as C writes it ("\x00" for a NUL, "\x1b" for an escape that would drive the terminal,
// "\u009b" for a C1 control), and a byte that is no part of valid UTF-8 as "\xNN", so that no
// character cuts the line short, hides it or garbles what follows.
[[nodiscard]] std::string ConsoleText(std::string_view message);

} // namespace Fw
