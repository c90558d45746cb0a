#include "core/SysUtils.h"

#include "core/SysUtilsSystem.h"

#include <optional>
#include <vector>

namespace Fw {

namespace {

// One piece of a strftime-style format: literal text, or a conversion named by its letter.
struct TFormatToken {
    bool Conversion = false;
    char Letter = 0;
    std::string Text;
};

// Splits a strftime-style format into literals and conversions, expanding the composite
// conversions %T, %R and %r first. Flags, widths and the E/O modifiers are skipped. Returns
// nothing for a format that ends inside a conversion.
std::optional<std::vector<TFormatToken>> Tokenize(std::string_view format)
{
    std::vector<TFormatToken> tokens;
    auto literal = [&](std::string_view text) {
        if (tokens.empty() || tokens.back().Conversion)
            tokens.push_back({});
        tokens.back().Text += text;
    };
    auto conversion = [&](char letter) { tokens.push_back({true, letter, {}}); };

    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            literal(format.substr(i, 1));
            continue;
        }
        ++i;
        while (i < format.size() && (std::string_view("_-0^#").find(format[i]) != std::string_view::npos
                                     || (format[i] >= '0' && format[i] <= '9')))
            ++i;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O'))
            ++i;
        if (i >= format.size())
            return std::nullopt;
        switch (const char letter = format[i]) {
        case '%': literal("%"); break;
        case 'n': literal("\n"); break;
        case 't': literal("\t"); break;
        case 'T': conversion('H'); literal(":"); conversion('M'); literal(":"); conversion('S'); break;
        case 'R': conversion('H'); literal(":"); conversion('M'); break;
        case 'r':
            conversion('I'); literal(":"); conversion('M'); literal(":"); conversion('S');
            literal(" "); conversion('p');
            break;
        default: conversion(letter); break;
        }
    }
    return tokens;
}

bool IsHourField(const TFormatToken& token)
{
    return token.Conversion && std::string_view("HkIl").find(token.Letter) != std::string_view::npos;
}

} // namespace

std::string TimeSeparatorFromSetting(std::string_view setting)
{
    if (setting.empty())
        return {};
    const auto lead = static_cast<unsigned char>(setting[0]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                             : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || setting.size() != length)
        return ":";
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(setting[i]) & 0xC0) != 0x80)
            return ":";
    return std::string(setting);
}

std::string TimeSeparatorFromTimeFormat(std::string_view timeFormat)
{
    const auto tokens = Tokenize(timeFormat);
    if (!tokens)
        return ":";
    for (std::size_t i = 0; i < tokens->size(); ++i) {
        if (!IsHourField((*tokens)[i]))
            continue;
        const auto& next = i + 1 < tokens->size() ? (*tokens)[i + 1] : TFormatToken{};
        if (next.Conversion && next.Letter == 'M')
            return {};
        const bool minuteFollows = i + 2 < tokens->size() && (*tokens)[i + 2].Conversion
                                   && (*tokens)[i + 2].Letter == 'M';
        if (!next.Conversion && minuteFollows)
            return TimeSeparatorFromSetting(next.Text);
        return ":";
    }
    return ":";
}

void LoadFormatSettings()
{
    FormatSettings.TimeSeparator = ReadLocaleTimeSeparator();
}

} // namespace Fw
