#pragma once

// The names that controls look their styles up by, in a style book or the built-in styles
// (DefaultStyles.json), and the names of the elements inside those styles. Lookups ignore the
// case of ASCII letters.

#include <string_view>

namespace Fw {

constexpr std::string_view BACKGROUND_STYLE = "backgroundstyle";  // the form's client area
constexpr std::string_view BUTTON_STYLE = "buttonstyle";
constexpr std::string_view LABEL_STYLE = "labelstyle";

// Elements of a control's style.
constexpr std::string_view TEXT_ELEMENT = "text";
constexpr std::string_view BACKGROUND_ELEMENT = "background";
constexpr std::string_view HOT_ELEMENT = "hot";          // drawn while the mouse is over the control
constexpr std::string_view PRESSED_ELEMENT = "pressed";  // drawn while the control is held down
constexpr std::string_view FOCUS_ELEMENT = "focus";      // drawn while the control has the focus

} // namespace Fw
