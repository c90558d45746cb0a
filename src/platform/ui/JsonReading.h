#pragma once

// Shared by the form and style readers; not part of the framework's public surface.

#include "ui/Component.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Fw {

// Deepest nesting of objects and lists that the readers accept.
constexpr int MAX_NESTING = 32;

// Parses JSON text; raises EReadError naming `what` and the byte where the text is malformed or
// nests deeper than MAX_NESTING.
[[nodiscard]] nlohmann::json ParseJson(std::string_view text, std::string_view what);

// A JSON scalar, list of texts or object as a property value; an object is a style tree, read by
// the style reader. Raises EReadError for anything else.
[[nodiscard]] TPropertyValue JsonToPropertyValue(const nlohmann::json& json);

} // namespace Fw
