#pragma once

#include <string_view>

namespace TestStyles {

// The window's style tree: a root layout holding "Labelstyle", a layout with one text element
// named "text" in black.
inline constexpr std::string_view LABEL_STYLE_TREE = R"({
  "class": "TLayout",
  "properties": { "Height": 50.0, "Width": 50.0 },
  "children": [
    {
      "class": "TLayout",
      "properties": { "StyleName": "Labelstyle", "Height": 50.0, "Width": 50.0 },
      "children": [
        {
          "class": "TText",
          "properties": {
            "StyleName": "text", "Align": "alClient", "Color": "claBlack", "Locked": true,
            "HitTest": false, "Height": 50.0, "Width": 50.0
          }
        }
      ]
    }
  ]
})";

} // namespace TestStyles
