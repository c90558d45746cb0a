/*
 * Stateless translations from SDL's numbers to the framework's input types, applied by the
 * backend's loop as it dispatches key and mouse events.
 */
#include "backends/sdl/SdlInput.h"

#include <SDL.h>

namespace Fw {

TShiftState ShiftFromSdl(std::uint16_t mod)
{
    TShiftState shift = 0;
    // Each of these masks covers the left and the right key: KMOD_LSHIFT with KMOD_RCTRL gives
    // ssShift | ssCtrl.
    if (mod & KMOD_SHIFT) shift |= ssShift;
    if (mod & KMOD_CTRL) shift |= ssCtrl;
    if (mod & KMOD_ALT) shift |= ssAlt;
    if (mod & KMOD_GUI) shift |= ssMeta;
    return shift;
}

TKey KeyFromSdl(std::int32_t code)
{
    switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return TKey::Return;
    case SDLK_SPACE: return TKey::Space;
    case SDLK_TAB: return TKey::Tab;
    case SDLK_ESCAPE: return TKey::Escape;
    default: return TKey::Other;
    }
}

TMouseButton ButtonFromSdl(std::uint8_t button)
{
    return button == SDL_BUTTON_RIGHT ? TMouseButton::Right
         : button == SDL_BUTTON_MIDDLE ? TMouseButton::Middle : TMouseButton::Left;
}

} // namespace Fw
