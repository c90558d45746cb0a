/*
 * Folds keypad and shifted variants into the key the controls act on: keypad Enter arrives as
 * Return, and Shift+Tab's ISO_Left_Tab as Tab.
 */
#include "backends/linux/Keysyms.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace Fw {

TKey KeyFromKeysym(std::uint32_t keysym)
{
    switch (keysym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
        return TKey::Return;
    case XKB_KEY_space:
    case XKB_KEY_KP_Space:
        return TKey::Space;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
        return TKey::Tab;
    case XKB_KEY_Escape:
        return TKey::Escape;
    default:
        return TKey::Other;
    }
}

} // namespace Fw
