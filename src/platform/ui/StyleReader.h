#pragma once

// The style reader: style trees from their stored text, or from a description's parsed object.

#include "ui/StyleObject.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Fw {

// Reads a style tree from its stored text. Raises EReadError naming the element (by its path of
// class and style names) and the property for any unknown class, unknown property, value of the
// wrong kind, malformed text or nesting deeper than the reader allows.
[[nodiscard]] std::unique_ptr<TStyleObject> ReadStyleText(std::string_view text);

// Reads a style tree from its parsed text, as ReadStyleText does; the paths in its errors start
// at `path`.
[[nodiscard]] std::unique_ptr<TStyleObject> ReadStyleTree(const nlohmann::json& json, const std::string& path);

} // namespace Fw
