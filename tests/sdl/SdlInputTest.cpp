// The SDL platform half's own readings of what SDL and X report: keys and buttons as the
// framework's input, and the scale from the Xft.dpi resource.

#include "backends/sdl/SdlInput.h"
#include "backends/sdl/XConnection.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(SdlInput, KeysButtonsAndModifiers)
{
    struct KeyCase {
        const char* name;
        SDL_Keycode code;
        Fw::TKey key;
    };
    // Keys without a value of their own become Other. The last case passes a scancode where a
    // keycode belongs: SDL_SCANCODE_RETURN is 40 while SDLK_RETURN is 13, so it must not be taken
    // for Return.
    const KeyCase keys[] = {
        {"Return", SDLK_RETURN, Fw::TKey::Return},   {"keypad Enter", SDLK_KP_ENTER, Fw::TKey::Return},
        {"Space", SDLK_SPACE, Fw::TKey::Space},      {"Tab", SDLK_TAB, Fw::TKey::Tab},
        {"Escape", SDLK_ESCAPE, Fw::TKey::Escape},   {"a letter", SDLK_a, Fw::TKey::Other},
        {"keypad 5", SDLK_KP_5, Fw::TKey::Other},    {"Return as a scancode", SDL_SCANCODE_RETURN, Fw::TKey::Other},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::KeyFromSdl(c.code), c.key);
    }

    EXPECT_EQ(Fw::ButtonFromSdl(SDL_BUTTON_LEFT), Fw::TMouseButton::Left);
    EXPECT_EQ(Fw::ButtonFromSdl(SDL_BUTTON_RIGHT), Fw::TMouseButton::Right);
    EXPECT_EQ(Fw::ButtonFromSdl(SDL_BUTTON_MIDDLE), Fw::TMouseButton::Middle);
    // A side button has no value of its own here and reads as Left.
    EXPECT_EQ(Fw::ButtonFromSdl(SDL_BUTTON_X1), Fw::TMouseButton::Left);

    struct ShiftCase {
        const char* name;
        Uint16 mod;
        Fw::TShiftState shift;
    };
    // SDL has separate bits for the left and right key of a pair, and either is enough. The lock
    // bits stay set for as long as a lock is on; counted as modifiers, they would change every key
    // pressed meanwhile.
    const ShiftCase shifts[] = {
        {"none", KMOD_NONE, 0},
        {"either Shift", KMOD_RSHIFT, Fw::ssShift},
        {"Ctrl and Alt", KMOD_LCTRL | KMOD_RALT, Fw::ssCtrl | Fw::ssAlt},
        {"the logo key", KMOD_LGUI, Fw::ssMeta},
        {"Num Lock and Caps Lock are no modifiers", KMOD_NUM | KMOD_CAPS, 0},
    };
    for (const auto& c : shifts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fw::ShiftFromSdl(c.mod), c.shift);
    }
}

// XftDpiOf reads the number out of the resource text, 0 where there is no entry and NaN where the
// value is no number; ScaleForXftDpi then divides by 96. A 0 gives scale 1 silently, an
// implausible value gives 1 with a warning that names it.
TEST(XftScale, PlausibleResolutionsScaleAndTheRestDrawAtOne)
{
    struct Case {
        const char* resources;
        double dpi;
        float scale;
        const char* warningNames;  // nullptr: no warning
    };
    // Both limits belong to the range: 48 / 96 = 0.5 and 480 / 96 = 5, while 47 and 481 fall back
    // to 1.
    const Case cases[] = {
        {nullptr, 0, 1, nullptr},
        {"", 0, 1, nullptr},
        {"Xcursor.size: 24\n", 0, 1, nullptr},
        {"Xft.dpi: 96\n", 96, 1, nullptr},
        {"Xft.dpi:\t144\nXcursor.size: 24\n", 144, 1.5f, nullptr},
        {"Xft.dpi: 192\n", 192, 2, nullptr},
        {"Xft.dpi: 120.5\n", 120.5, 120.5f / 96, nullptr},
        {"Xft.dpi: 48\n", 48, 0.5f, nullptr},
        {"Xft.dpi: 480\n", 480, 5, nullptr},
        {"Xft.dpi: 481\n", 481, 1, "481"},
        {"Xft.dpi: 960\n", 960, 1, "960"},
        {"Xft.dpi: 47\n", 47, 1, "47"},
        {"Xft.dpi: -96\n", -96, 1, "-96"},
        {"Xft.dpi: lots\n", std::nan(""), 1, "not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources != nullptr ? c.resources : "(no resources)");
        const double dpi = Fw::XftDpiOf(c.resources);
        // NaN equals nothing, not even itself, so it needs a check of its own.
        if (std::isnan(c.dpi))
            EXPECT_TRUE(std::isnan(dpi)) << dpi;
        else
            EXPECT_DOUBLE_EQ(dpi, c.dpi);
        // Starts filled, so that a call with nothing to warn about must clear it.
        std::string warning = "left over";
        EXPECT_FLOAT_EQ(Fw::ScaleForXftDpi(dpi, warning), c.scale);
        if (c.warningNames == nullptr)
            EXPECT_EQ(warning, "");
        else
            EXPECT_NE(warning.find(c.warningNames), std::string::npos) << warning;
    }
}

} // namespace
