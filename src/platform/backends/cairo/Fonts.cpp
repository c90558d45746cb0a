#include "backends/cairo/Fonts.h"

#include "backends/cairo/TextLayout.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace Fw {

namespace {

// Where the configuration came from, for the warning.
std::string ConfigurationName(FcConfig* config)
{
    std::unique_ptr<FcChar8, decltype(&std::free)> file(FcConfigGetFilename(config, nullptr), &std::free);
    return file ? reinterpret_cast<const char*>(file.get()) : "the default configuration";
}

} // namespace

void InitFonts()
{
    static bool ready = false;
    if (ready)
        return;
    if (!FcInit())
        throw EPlatformError("Cannot load the font configuration (fontconfig): not enough memory, or its files cannot be read.");
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr)
        throw EPlatformError("Cannot load the font configuration (fontconfig).");
    const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    if (fonts == nullptr || fonts->nfont == 0) {
        std::fprintf(stderr, "%s: warning: no fonts: the font configuration %s lists none, so no text can be shown.\n",
                     ProgramName().c_str(), ConfigurationName(config).c_str());
        ready = true;
        return;
    }
    // The default family's fonts, looked up and opened here as the first text will need them.
    if (!CanDrawText(TFontSpec{}))
        throw EPlatformError(std::string("Cannot open a font for \"") + DEFAULT_FONT_FAMILY
                             + "\" (fontconfig, FreeType): not enough memory, or the font files cannot be read.");
    ready = true;
}

} // namespace Fw
