/*
 * Turns the seat's raw events into calls on the window that has the focus. The enter events store
 * a surface as the focus, if WindowOf knows it, and later motions, buttons and keys go to the
 * window looked up anew from that surface, so none is kept by pointer between events. Key and
 * Shift read the xkb state that Keymap creates and Modifiers updates; before a keymap has come,
 * keys are dropped and the modifiers read as 0.
 */
#include "backends/wayland/SeatFocus.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

namespace Fw {

namespace {

TMouseButton ButtonFromCode(std::uint32_t code)
{
    switch (code) {
    case BTN_RIGHT:
        return TMouseButton::Right;
    case BTN_MIDDLE:
        return TMouseButton::Middle;
    default:
        return TMouseButton::Left;
    }
}

// Evdev key codes are XKB keycodes less 8.
constexpr std::uint32_t EVDEV_TO_XKB = 8;

} // namespace

TSeatFocus::TSeatFocus(const ISeatWindows& windows) : FWindows(windows) {}

TSeatFocus::~TSeatFocus() = default;

void TSeatFocus::PointerEnter(TSurfaceKey surface, float x, float y)
{
    FPointerFocus = FWindows.WindowOf(surface) != nullptr ? surface : nullptr;
    PointerMotion(x, y);
}

void TSeatFocus::PointerLeave(TSurfaceKey surface)
{
    if (surface == nullptr || surface != FPointerFocus)
        return;
    PointerGone();
}

void TSeatFocus::PointerGone()
{
    // The focus is cleared before the window is told, so a handler that asks PointerFocus already
    // finds none.
    const TSurfaceKey surface = FPointerFocus;
    FPointerFocus = nullptr;
    // Hover ends even when the pointer left during a run.
    if (ISeatWindow* window = FWindows.WindowOf(surface))
        window->PointerEvent({TMouseEvent::TKind::Leave, TMouseButton::Left, -1, -1, 0});
}

void TSeatFocus::PointerMotion(float x, float y)
{
    ISeatWindow* window = FWindows.WindowOf(FPointerFocus);
    if (window == nullptr)
        return;
    // Kept even while input is discarded: button events bring no position, so the next click is
    // placed by what is stored here.
    FPointerX = x;
    FPointerY = y;
    if (!FDiscarding)
        window->PointerEvent({TMouseEvent::TKind::Move, TMouseButton::Left, x, y, Shift()});
}

void TSeatFocus::PointerButton(std::uint32_t code, bool pressed)
{
    ISeatWindow* window = FWindows.WindowOf(FPointerFocus);
    if (window == nullptr || FDiscarding)
        return;
    window->PointerEvent({pressed ? TMouseEvent::TKind::Down : TMouseEvent::TKind::Up, ButtonFromCode(code), FPointerX,
                          FPointerY, Shift()});
}

bool TSeatFocus::Keymap(const char* text, std::size_t size)
{
    // An empty text is refused here because stripping the NUL reads text[size - 1].
    if (text == nullptr || size == 0)
        return false;
    xkb_context* context = FKeyboard.Context();
    if (context == nullptr)
        return false;
    // The text ends in a NUL that is not the keymap's.
    const std::size_t length = text[size - 1] == '\0' ? size - 1 : size;
    // Null for a text that does not parse; xkb_state_new is then skipped and Replace is given two
    // nulls.
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(context, text, length, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The compositor follows a new keymap with the modifiers under it.
    return FKeyboard.Replace(keymap, keymap != nullptr ? xkb_state_new(keymap) : nullptr);
}

void TSeatFocus::KeyboardEnter(TSurfaceKey surface)
{
    ISeatWindow* window = FWindows.WindowOf(surface);
    // An enter without a leave before it: the window that had the focus loses it.
    if (FKeyboardFocus != nullptr && FKeyboardFocus != surface)
        KeyboardGone();
    // A surface that is no window's leaves the focus null, so Key drops what is typed there.
    FKeyboardFocus = window != nullptr ? surface : nullptr;
    if (window != nullptr)
        window->KeyboardFocusChanged(true);
}

void TSeatFocus::KeyboardLeave(TSurfaceKey surface)
{
    if (surface == nullptr || surface != FKeyboardFocus)
        return;
    KeyboardGone();
}

void TSeatFocus::KeyboardGone()
{
    const TSurfaceKey surface = FKeyboardFocus;
    FKeyboardFocus = nullptr;
    if (ISeatWindow* window = FWindows.WindowOf(surface))
        window->KeyboardFocusChanged(false);
}

void TSeatFocus::Key(std::uint32_t code, bool pressed, std::uint32_t time)
{
    ISeatWindow* window = FWindows.WindowOf(FKeyboardFocus);
    xkb_state* state = FKeyboard.State();
    if (window == nullptr || state == nullptr)
        return;
    // For example, KEY_A is 30 in evdev and 38 as an XKB keycode.
    const std::uint32_t keycode = code + EVDEV_TO_XKB;
    // A key does not change the xkb state here: the symbol and the masks follow the last Modifiers
    // event, so a press of Shift itself carries the modifiers reported before it.
    TKeyPress key{pressed, xkb_state_key_get_one_sym(state, keycode), keycode, Shift(),
                  xkb_state_serialize_mods(state, XKB_STATE_MODS_EFFECTIVE), time};
    char text[16] = {};
    // Control characters are not text: Ctrl+A typically yields 0x01 and Delete 0x7F, and both
    // leave Text empty. The cast matters where char is signed: the first byte of a two-byte
    // letter, such as 0xC3, would be negative there and fail the comparison with 0x20.
    if (xkb_state_key_get_utf8(state, keycode, text, sizeof text) > 0 && static_cast<unsigned char>(text[0]) >= 0x20
        && text[0] != 0x7F)
        key.Text = text;
    if (FDiscarding)
        window->DiscardedKey(key);
    else
        window->KeyEvent(key);
}

void TSeatFocus::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group)
{
    // The compositor sends one layout number, which goes in as the locked layout with the
    // depressed and latched ones 0.
    if (xkb_state* state = FKeyboard.State())
        xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
}

void TSeatFocus::Forget(TSurfaceKey surface)
{
    // Unlike PointerGone and KeyboardGone, this calls no window, since the one concerned is on its
    // way out.
    if (FPointerFocus == surface)
        FPointerFocus = nullptr;
    if (FKeyboardFocus == surface)
        FKeyboardFocus = nullptr;
}

void TSeatFocus::SeatGone()
{
    PointerGone();
    KeyboardGone();
    // A new seat sends its own keymap.
    FKeyboard.Clear();
}

TShiftState TSeatFocus::Shift() const
{
    xkb_state* state = FKeyboard.State();
    if (state == nullptr)
        return 0;
    const auto active = [&](const char* name) {
        // The call gives 1 for active, 0 for inactive and -1 for a modifier the keymap does not
        // have, hence the comparison with 0.
        return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    TShiftState shift = 0;
    if (active(XKB_MOD_NAME_SHIFT))
        shift |= ssShift;
    if (active(XKB_MOD_NAME_CTRL))
        shift |= ssCtrl;
    if (active(XKB_MOD_NAME_ALT))
        shift |= ssAlt;
    if (active(XKB_MOD_NAME_LOGO))
        shift |= ssMeta;
    return shift;
}

} // namespace Fw
