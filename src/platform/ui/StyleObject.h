#pragma once

#include "gfx/Types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Fw {

// A checked property value of a style element: a number, a flag, a text or a colour.
using TStyleValue = std::variant<double, bool, std::string, TAlphaColor>;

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
};

// True if `a` and `b` are equal when ASCII letters are compared without regard to case.
[[nodiscard]] bool SameTextAscii(std::string_view a, std::string_view b);

// The framework's built-in styles, used where a form's style book has no style of a name.
[[nodiscard]] const TStyleObject& DefaultStyles();

} // namespace Fw
