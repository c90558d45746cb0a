/*
 * Searches a style tree by name, reads typed values from its elements and turns stored names of
 * font styles and alignments into enum values. The typed getters share Read, which tells an unset
 * property (the fallback) from one of another kind (an exception).
 */
#include "ui/StyleObject.h"

#include "core/Exceptions.h"
#include "ui/StyleReader.h"

namespace Fw {

extern const std::string_view DEFAULT_STYLES_TEXT;

namespace {

// The property `name` of `element` as a T, `fallback` if it is not set.
template <class T>
T Read(const TStyleObject& element, std::string_view name, const char* kind, T fallback)
{
    const auto it = element.Properties.find(name);
    if (it == element.Properties.end())
        return fallback;
    // The stored alternative must be exactly T; nothing is converted, so a number kept as text is
    // an error here, not a fallback.
    if (const auto* value = std::get_if<T>(&it->second))
        return *value;
    throw EReadError(element.Path + "." + std::string(name) + ": expected " + kind);
}

} // namespace

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Adding 32 maps 'B' (66) to 'b' (98); bytes outside A to Z, those of UTF-8 sequences
        // included, must match exactly.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

const TStyleObject* TStyleObject::FindStyleResource(std::string_view name) const
{
    // An element without a style name never matches, not even a search for an empty name.
    if (!StyleName.empty() && SameTextAscii(StyleName, name))
        return this;
    // A child's whole subtree is searched before its next sibling, so with duplicate names the
    // earlier branch wins.
    for (const auto& child : Children)
        if (const auto* found = child->FindStyleResource(name))
            return found;
    return nullptr;
}

TAlphaColor TStyleObject::Color(std::string_view name, TAlphaColor fallback) const
{
    return Read(*this, name, "a colour", fallback);
}

double TStyleObject::Number(std::string_view name, double fallback) const
{
    return Read(*this, name, "a number", fallback);
}

std::string TStyleObject::Text(std::string_view name, std::string fallback) const
{
    return Read(*this, name, "a text", std::move(fallback));
}

bool TStyleObject::Flag(std::string_view name, bool fallback) const
{
    return Read(*this, name, "a flag", fallback);
}

TFontStyle TStyleObject::FontStyle(std::string_view name, TFontStyle fallback) const
{
    return Read(*this, name, "a font style", fallback);
}

TTextAlign TStyleObject::TextAlign(std::string_view name, TTextAlign fallback) const
{
    return Read(*this, name, "a text alignment", fallback);
}

TFontStyle ReadFontStyle(const std::vector<std::string>& names)
{
    // An empty list stays Regular, and a repeated fsBold changes nothing.
    TFontStyle style = TFontStyle::Regular;
    for (const auto& name : names) {
        if (name != "fsBold")
            throw EReadError("unsupported font style \"" + name + "\" (expected fsBold or none)");
        style = TFontStyle::Bold;
    }
    return style;
}

TTextAlign ReadTextAlign(const std::string& name)
{
    if (name == "taLeading")
        return TTextAlign::Leading;
    if (name == "taCenter")
        return TTextAlign::Center;
    if (name == "taTrailing")
        return TTextAlign::Trailing;
    throw EReadError("unknown text alignment \"" + name + "\" (expected taLeading, taCenter or taTrailing)");
}

const TStyleObject& DefaultStyles()
{
    // Parsed on the first call and kept for the rest of the program, so references into it stay
    // valid until exit; if parsing throws, the next call tries again.
    static const std::unique_ptr<TStyleObject> styles = ReadStyleText(DEFAULT_STYLES_TEXT);
    return *styles;
}

} // namespace Fw
