#pragma once

#include "backends/linux/Keysyms.h"
#include "backends/linux/XkbKeyboard.h"

#include "seam/Input.h"

#include <cstddef>
#include <cstdint>
#include <string>


namespace Fw {

// A surface as the seat names it: only compared, never followed.
using TSurfaceKey = const void*;

// A key as it reaches a window: pressed or released, the symbol the keymap gives it with the
// modifiers now (an xkb keysym), the XKB keycode, and the modifiers, as the framework reads them
// and as XKB's mask (which a screen reader is told). `Text`: what it types, if it types a
// printable character; `Time`: the compositor's milliseconds.
struct TKeyPress {
    bool Pressed = true;
    std::uint32_t Keysym = 0;
    std::uint32_t Keycode = 0;
    TShiftState Shift = 0;
    std::uint32_t Modifiers = 0;
    std::uint32_t Time = 0;
    std::string Text{};
};

// What the seat delivers to a window.
class ISeatWindow {
public:
    virtual ~ISeatWindow() = default;
    virtual void PointerEvent(const TMouseEvent& event) = 0;
    virtual void KeyEvent(const TKeyPress& key) = 0;
    // A key that came while input is dropped (SetDiscarding): the window never has it, but a
    // screen reader still hears it.
    virtual void DiscardedKey(const TKeyPress&) {}
    // The window gained or lost the seat's keyboard focus.
    virtual void KeyboardFocusChanged(bool focused) = 0;
};

// The windows the seat may deliver to, by their content surface; nullptr for any other surface
// (libdecor's title bar, a window gone).
class ISeatWindows {
public:
    virtual ~ISeatWindows() = default;
    [[nodiscard]] virtual ISeatWindow* WindowOf(TSurfaceKey surface) const = 0;
};

// The input seat's state, driven by its events in the order the compositor sends them: which
// window has the pointer and which the keyboard, where the pointer is, the keymap and its
// modifiers, and whether input is being dropped. Events for surfaces that are not a window's
// content are left to their owner. A window that goes (Forget), a device or the whole seat that
// goes, end the focus they held, and the window is told so where it still exists.
class TSeatFocus {
public:
    explicit TSeatFocus(const ISeatWindows& windows);
    ~TSeatFocus();
    TSeatFocus(const TSeatFocus&) = delete;
    TSeatFocus& operator=(const TSeatFocus&) = delete;

    // While set, clicks, moves and keys are dropped (keys reach the window as DiscardedKey); the
    // state they leave (the modifiers, where the pointer is, the focus) is still kept.
    void SetDiscarding(bool discarding) { FDiscarding = discarding; }
    [[nodiscard]] bool Discarding() const { return FDiscarding; }

    void PointerEnter(TSurfaceKey surface, float x, float y);
    void PointerLeave(TSurfaceKey surface);
    void PointerMotion(float x, float y);
    // `code`: the evdev button code.
    void PointerButton(std::uint32_t code, bool pressed);
    // A keymap in xkb's text format (`size` bytes, its last a terminating NUL, as wl_keyboard
    // sends it). Returns false, keeping the keymap before, if it cannot be read.
    bool Keymap(const char* text, std::size_t size);
    void KeyboardEnter(TSurfaceKey surface);
    void KeyboardLeave(TSurfaceKey surface);
    // `code`: the evdev key code; `time`: the compositor's milliseconds. Dropped before a keymap
    // has come.
    void Key(std::uint32_t code, bool pressed, std::uint32_t time = 0);
    void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
    // The window of `surface` is going: no more input for it, and it is told nothing more.
    void Forget(TSurfaceKey surface);
    // The pointer or the keyboard went (the seat's capabilities), or the whole seat.
    void PointerGone();
    void KeyboardGone();
    void SeatGone();

    [[nodiscard]] TSurfaceKey PointerFocus() const { return FPointerFocus; }
    [[nodiscard]] TSurfaceKey KeyboardFocus() const { return FKeyboardFocus; }
    [[nodiscard]] bool HasKeymap() const { return FKeyboard.State() != nullptr; }
    [[nodiscard]] TShiftState Shift() const;

private:
    const ISeatWindows& FWindows;
    TXkbKeyboard FKeyboard;
    TSurfaceKey FPointerFocus = nullptr;  // a window's content surface, or null
    TSurfaceKey FKeyboardFocus = nullptr;
    float FPointerX = 0;
    float FPointerY = 0;
    bool FDiscarding = false;
};

} // namespace Fw
