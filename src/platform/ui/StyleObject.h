#pragma once

#include "gfx/Canvas.h"
#include "gfx/Types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Fw {

// A checked property value of a style element: a number, a flag, a text, a colour, a font style
// or a text alignment.
using TStyleValue = std::variant<double, bool, std::string, TAlphaColor, TFontStyle, TTextAlign>;

// One element of a style tree: a class (TLayout, TText, TRectangle), an optional style name,
// its checked properties and its children.
class TStyleObject {
public:
    std::string ClassName;
    std::string StyleName;
    // Where the element stands in its tree, by class and style names ("style/TLayout/TText(text)").
    std::string Path;
    std::map<std::string, TStyleValue, std::less<>> Properties;
    std::vector<std::unique_ptr<TStyleObject>> Children;

    // This element or the first descendant, depth first, whose StyleName equals `name`, ignoring
    // the case of ASCII letters; nullptr if there is none.
    [[nodiscard]] const TStyleObject* FindStyleResource(std::string_view name) const;

    // Property reads with a fallback for a property that is not set. A property that holds a
    // value of another kind raises EReadError naming the element and the property.
    [[nodiscard]] TAlphaColor Color(std::string_view name, TAlphaColor fallback) const;
    [[nodiscard]] double Number(std::string_view name, double fallback) const;
    [[nodiscard]] std::string Text(std::string_view name, std::string fallback = {}) const;
    [[nodiscard]] bool Flag(std::string_view name, bool fallback) const;
    [[nodiscard]] TFontStyle FontStyle(std::string_view name, TFontStyle fallback) const;
    [[nodiscard]] TTextAlign TextAlign(std::string_view name, TTextAlign fallback) const;
};

// A font style from the names of its set: [] regular, ["fsBold"] bold. Raises EReadError for any
// other name (the canvases draw neither italic nor underlined text).
[[nodiscard]] TFontStyle ReadFontStyle(const std::vector<std::string>& names);

// A text alignment from its name: "taLeading", "taCenter" or "taTrailing"; EReadError otherwise.
[[nodiscard]] TTextAlign ReadTextAlign(const std::string& name);

// True if `a` and `b` are equal when ASCII letters are compared without regard to case.
[[nodiscard]] bool SameTextAscii(std::string_view a, std::string_view b);

// The framework's built-in styles, used where a form's style book has no style of a name.
[[nodiscard]] const TStyleObject& DefaultStyles();

} // namespace Fw
