/*
 * Converts between UTF-8 bytes and code points, and turns a message into text fit for a terminal.
 * Utf8Characters and ConsoleText both walk their input with DecodeUtf8, whose zero length marks a
 * failure. They then consume a single byte themselves, so damaged text still moves the loop
 * forward.
 */
#include "core/Utf8.h"

namespace Fw {

TUtf8Char DecodeUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1};
    // Zero rejects continuation bytes, 0xC0 and 0xC1 (which could only begin overlong forms), and
    // leads above 0xF4, whose codes would pass U+10FFFF.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || text.size() < length)
        return {};
    // The shifted mask strips the length bits from the lead. For E2 82 AC it is 0x0F, so code goes
    // 0x2, 0x82, 0x20AC.
    char32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return {};
        code = code << 6 | (next & 0x3Fu);
    }
    // Indexed by length: the smallest code that needs that many bytes. E0 80 80 yields 0, below
    // 0x800, and is refused.
    constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < LEAST[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return {};
    return {code, length};
}

std::string EncodeUtf8(char32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

std::u32string Utf8Characters(std::string_view text)
{
    std::u32string characters;
    characters.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const TUtf8Char c = DecodeUtf8(text.substr(i));
        // After a bad lead the following bytes are tried afresh: E2 41 gives U+FFFD, then 'A'.
        i += c.Length > 0 ? c.Length : 1;
        characters.push_back(c.Length > 0 ? c.Code : U'\uFFFD');
    }
    return characters;
}

std::string ConsoleText(std::string_view message)
{
    static constexpr char HEX[] = "0123456789abcdef";
    const auto escape = [](std::string& out, const char* prefix, unsigned value, int digits) {
        out += prefix;
        // Highest digit first, zeros kept: 0x9B in four digits gives 009b.
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            out += HEX[(value >> shift) & 0xF];
    };
    std::string shown;
    shown.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        const TUtf8Char c = DecodeUtf8(message.substr(i));
        if (c.Length == 0) {
            // The raw byte is read from message because c.Code is 0 after a failed decode.
            escape(shown, "\\x", static_cast<unsigned char>(message[i]), 2);
            ++i;
            continue;
        }
        if (c.Code == '\r') {
            shown += '\n';
            i += message.substr(i, 2) == "\r\n" ? 2 : 1;
            continue;
        }
        if ((c.Code < 0x20 && c.Code != '\n' && c.Code != '\t') || c.Code == 0x7F)
            escape(shown, "\\x", c.Code, 2);
        else if (c.Code >= 0x80 && c.Code < 0xA0)
            escape(shown, "\\u", c.Code, 4);
        else
            shown.append(message.substr(i, c.Length));
        i += c.Length;
    }
    return shown;
}

} // namespace Fw
