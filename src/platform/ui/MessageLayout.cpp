#include "ui/MessageLayout.h"

#include "core/Utf8.h"

namespace Fw {

std::string DisplayText(std::string_view message)
{
    std::string shown;
    shown.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        const TUtf8Char c = DecodeUtf8(message.substr(i));
        if (c.Length == 0) {
            shown += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (c.Code == '\r') {
            shown += '\n';
            i += message.substr(i, 2) == "\r\n" ? 2 : 1;
            continue;
        }
        if (c.Code < 0x20 && c.Code != '\n' && c.Code != '\t')
            shown += {'\xE2', '\x90', static_cast<char>(0x80 + c.Code)};
        else if (c.Code == 0x7F)
            shown += "\xE2\x90\xA1";
        else
            shown.append(message.substr(i, c.Length));
        i += c.Length;
    }
    return shown;
}

} // namespace Fw
