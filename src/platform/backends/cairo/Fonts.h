#pragma once

// The font configuration that the canvas's text is found in, made ready and checked at start-up.

namespace Fw {

// The family of text that names none.
constexpr const char* DEFAULT_FONT_FAMILY = "Sans";

// Loads the font configuration and finds the default family once, before the window's surfaces
// take their memory, so that a start-up short of memory ends with a message rather than with
// text that silently fails to draw. Raises EPlatformError if the configuration cannot be loaded
// or no font of the default family can be opened (out of memory, unreadable font files); prints
// one warning line on standard error if the configuration has no fonts at all, in which case no
// text is drawn. Does its work once; later calls return at once.
void InitFonts();

// Loads fontconfig's configuration unless it is loaded already; false if it cannot be (short of
// memory, or its files cannot be read). Called before anything else asks fontconfig, so that the
// configuration is loaded here and nowhere else.
[[nodiscard]] bool LoadFontConfiguration();

} // namespace Fw
