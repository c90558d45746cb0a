#include "core/LocaleTime.h"

#include "core/SysUtils.h"
#include "core/SysUtilsSystem.h"
#include "core/Utf8.h"

#include <algorithm>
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

bool IsField(const TFormatToken& token, char letter)
{
    return token.Conversion && token.Letter == letter;
}

// The literal text between the field tokens[field] and a `letter` field that follows it (empty
// when the two touch), and where that field is; nothing when anything else comes between.
struct TFieldGap {
    std::string Text;
    std::size_t Next = 0;
};
std::optional<TFieldGap> GapBefore(const std::vector<TFormatToken>& tokens, std::size_t field, char letter)
{
    std::size_t i = field + 1;
    std::string text;
    if (i < tokens.size() && !tokens[i].Conversion)
        text = tokens[i++].Text;
    if (i < tokens.size() && IsField(tokens[i], letter))
        return TFieldGap{std::move(text), i};
    return std::nullopt;
}

} // namespace

std::string TimeSeparatorFromSetting(std::string_view setting)
{
    if (setting.empty())
        return {};
    return DecodeUtf8(setting).Length == setting.size() ? std::string(setting) : ":";
}

std::string TimeSeparatorFromTimeFormat(std::string_view timeFormat)
{
    const auto tokens = Tokenize(timeFormat);
    if (!tokens)
        return ":";
    const auto hour = std::find_if(tokens->begin(), tokens->end(), IsHourField);
    if (hour == tokens->end())
        return ":";
    const auto minute = GapBefore(*tokens, static_cast<std::size_t>(hour - tokens->begin()), 'M');
    if (!minute)
        return ":";
    // Where there is a second field, the same text must stand before it too: the text after the
    // hour in "%H時%M分%S秒" is the hour's unit, not a separator.
    if (std::any_of(tokens->begin(), tokens->end(), [](const auto& t) { return IsField(t, 'S'); })) {
        const auto second = GapBefore(*tokens, minute->Next, 'S');
        if (!second || second->Text != minute->Text)
            return ":";
    }
    return TimeSeparatorFromSetting(minute->Text);
}

void LoadFormatSettings()
{
    FormatSettings.TimeSeparator = ReadLocaleTimeSeparator();
}

} // namespace Fw
