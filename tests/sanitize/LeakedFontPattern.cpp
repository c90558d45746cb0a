// Loads the font configuration as the program does, then makes a font pattern and drops it, as a
// fault in the text layout would. Run under the leak checker with the project's suppressions, the
// leak must be reported: no suppression may hide fontconfig objects that our code makes.

#include "backends/cairo/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace {

// Out of line, as the text layout's own request is.
[[gnu::noinline]] FcPattern* MakeRequest()
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Sans"));
    return pattern;
}

} // namespace

int main()
{
    if (!Fw::LoadFontConfiguration()) {
        std::fputs("cannot load the font configuration\n", stderr);
        return 2;
    }
    FcPattern* volatile lost = MakeRequest();
    lost = nullptr;
    return lost == nullptr ? 0 : 1;
}
