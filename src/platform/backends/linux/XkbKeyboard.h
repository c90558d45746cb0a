#pragma once

// A keyboard as xkbcommon reads it, the same for both Linux halves: its context, the keymap the
// window system gave (the compositor's keymap file, or the X server's XKB description) and the
// state of that keymap's modifiers and group. It owns all three.

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace Fw {

class TXkbKeyboard {
public:
    TXkbKeyboard() = default;
    ~TXkbKeyboard();
    TXkbKeyboard(const TXkbKeyboard&) = delete;
    TXkbKeyboard& operator=(const TXkbKeyboard&) = delete;

    // The context keymaps are compiled in, made on first use; null where xkbcommon cannot make one.
    [[nodiscard]] xkb_context* Context();
    // Takes `keymap` and `state` (made for it) in place of the ones it had, and true. Where either
    // is null it takes neither (releasing what it was given) and keeps the ones it had: false.
    bool Replace(xkb_keymap* keymap, xkb_state* state);
    // Forgets the keymap and its state (the seat went).
    void Clear();
    // The state keys are read with; null while no keymap has been taken.
    [[nodiscard]] xkb_state* State() const { return FState; }

private:
    xkb_context* FContext = nullptr;
    xkb_keymap* FKeymap = nullptr;
    xkb_state* FState = nullptr;
};

} // namespace Fw
