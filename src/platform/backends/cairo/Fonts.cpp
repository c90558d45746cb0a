#include "backends/cairo/Fonts.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace Fw {

namespace {

struct TPatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using TPatternPtr = std::unique_ptr<FcPattern, TPatternDeleter>;

struct TObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};

struct TFontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

// Where the configuration came from, for the warning.
std::string ConfigurationName(FcConfig* config)
{
    std::unique_ptr<FcChar8, decltype(&std::free)> file(FcConfigGetFilename(config, nullptr), &std::free);
    return file ? reinterpret_cast<const char*>(file.get()) : "the default configuration";
}

// GLib ends the program when it cannot start a thread. A thread of our own, started just before
// Pango starts its font thread, tells in time whether there is room for one.
bool CanStartThread()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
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
        std::fprintf(stderr, "%s: warning: no fonts: the font configuration %s lists none, so all text is drawn as boxes.\n",
                     ProgramName().c_str(), ConfigurationName(config).c_str());
        ready = true;
        return;
    }
    TPatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>(DEFAULT_FONT_FAMILY)));
    FcResult result = FcResultNoMatch;
    TPatternPtr match;
    if (pattern && FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) {
        FcDefaultSubstitute(pattern.get());
        match.reset(FcFontMatch(config, pattern.get(), &result));
    }
    if (!match)
        throw EPlatformError(std::string("Cannot find a font for \"") + DEFAULT_FONT_FAMILY
                             + "\" (fontconfig): not enough memory.");
    if (!CanStartThread())
        throw EPlatformError("Cannot start the thread that loads fonts: not enough memory.");
    // Pango starts its threads (loading the configuration, matching a font) now, before the
    // window's surfaces take their memory, by loading the default font once.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    std::unique_ptr<PangoContext, TObjectDeleter> context(pango_font_map_create_context(map));
    std::unique_ptr<PangoFontDescription, TFontDescriptionDeleter> description(pango_font_description_new());
    pango_font_description_set_family(description.get(), DEFAULT_FONT_FAMILY);
    std::unique_ptr<PangoFont, TObjectDeleter> font(pango_font_map_load_font(map, context.get(), description.get()));
    if (!font)
        throw EPlatformError(std::string("Cannot load a font for \"") + DEFAULT_FONT_FAMILY + "\": not enough memory.");
    ready = true;
}

} // namespace Fw
