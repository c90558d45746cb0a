#include "backends/cairo/Fonts.h"

#include "backends/cairo/TextLayout.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#define FW_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define FW_LEAK_CHECKED 1
#endif
#endif
#ifdef FW_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// In the sanitizer build, the leak checker overlooks what is allocated while this lives: the
// parser of fontconfig's configuration files loses a few small blocks once per process, which
// are not ours to free. Everything our text layout asks of fontconfig afterwards stays checked.
class TLeakCheckPause {
public:
#ifdef FW_LEAK_CHECKED
    TLeakCheckPause() { __lsan_disable(); }
    ~TLeakCheckPause() { __lsan_enable(); }
#else
    TLeakCheckPause() {}  // nothing to pause without the leak checker
#endif
    TLeakCheckPause(const TLeakCheckPause&) = delete;
    TLeakCheckPause& operator=(const TLeakCheckPause&) = delete;
};

} // namespace

bool LoadFontConfiguration()
{
    const TLeakCheckPause pause;
    return FcInit() == FcTrue;
}

void InitFonts()
{
    static bool ready = false;
    if (ready)
        return;
    if (!LoadFontConfiguration())
        throw EPlatformError("Cannot load the font configuration (fontconfig): not enough memory, or its files cannot be read.");
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr)
        throw EPlatformError("Cannot load the font configuration (fontconfig).");
    const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    if (fonts == nullptr || fonts->nfont == 0) {
        // Short of descriptors, fontconfig reads no file and says only that it found none.
        if (const int error = SpareFilesError(2); error != 0)
            Warn(std::string("no fonts: the font configuration cannot be read: ") + std::strerror(error)
                 + OpenFilesNote(error) + ", so no text can be shown.");
        else
            Warn("no fonts: the font configuration " + ConfigurationName(config) + " lists none, so no text can be shown.");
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
