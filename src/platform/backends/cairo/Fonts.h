#pragma once

// The fonts that Pango draws text with, made ready on the program's own thread.

namespace Fw {

// The family of text that names none.
constexpr const char* DEFAULT_FONT_FAMILY = "Sans";

// Loads the font configuration and finds the default family before Pango starts its own
// font-loading thread, where a failure could only crash the program. Raises EPlatformError if
// the configuration cannot be loaded or the default family cannot be matched (out of memory);
// prints one warning line on standard error if the configuration has no fonts at all (text is
// then drawn as boxes). Does its work once; later calls return at once.
void InitFonts();

} // namespace Fw
