/*
 * Holds one reference to each xkbcommon object and gives it back on replacement, clearing or
 * destruction; the context, once made, stays through keymap changes.
 */
#include "backends/linux/XkbKeyboard.h"

#include <xkbcommon/xkbcommon.h>

namespace Fw {

TXkbKeyboard::~TXkbKeyboard()
{
    Clear();
    if (FContext != nullptr)
        xkb_context_unref(FContext);
}

xkb_context* TXkbKeyboard::Context()
{
    if (FContext == nullptr)
        FContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    return FContext;
}

bool TXkbKeyboard::Replace(xkb_keymap* keymap, xkb_state* state)
{
    // The caller's references are consumed on either outcome, so it must not unref them after a
    // false return.
    if (keymap == nullptr || state == nullptr) {
        if (state != nullptr)
            xkb_state_unref(state);
        if (keymap != nullptr)
            xkb_keymap_unref(keymap);
        return false;
    }
    Clear();
    FKeymap = keymap;
    FState = state;
    return true;
}

void TXkbKeyboard::Clear()
{
    if (FState != nullptr)
        xkb_state_unref(FState);
    if (FKeymap != nullptr)
        xkb_keymap_unref(FKeymap);
    FState = nullptr;
    FKeymap = nullptr;
}

} // namespace Fw
