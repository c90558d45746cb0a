#include "backends/wayland/WaylandSeat.h"

#include "backends/wayland/ShmBuffer.h"
#include "backends/wayland/WaylandConnection.h"
#include "backends/wayland/WaylandWindow.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

namespace Fw {

namespace {

const wl_seat_listener SeatListener = {TWaylandSeat::Capabilities, [](void*, wl_seat*, const char*) {}};

const wl_pointer_listener PointerListener = {
    TWaylandSeat::PointerEnter,
    TWaylandSeat::PointerLeave,
    TWaylandSeat::PointerMotion,
    TWaylandSeat::PointerButton,
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},     // axis
    [](void*, wl_pointer*) {},                                              // frame
    [](void*, wl_pointer*, std::uint32_t) {},                               // axis source
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},                // axis stop
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},                 // axis discrete
#ifdef WL_POINTER_AXIS_VALUE120_SINCE_VERSION
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},                 // axis value120
#endif
};

const wl_keyboard_listener KeyboardListener = {
    TWaylandSeat::Keymap,
    TWaylandSeat::KeyboardEnter,
    TWaylandSeat::KeyboardLeave,
    TWaylandSeat::Key,
    TWaylandSeat::Modifiers,
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},  // repeat info
};

// The pointer's arrow, one character a pixel: X its outline, . its inside; its hot spot is the tip.
constexpr const char* ARROW[] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ", "X....X      ",
    "X.....X     ", "X......X    ", "X.......X   ", "X........X  ", "X.........X ", "X......XXXXX",
    "X...X..X    ", "X..XX..X    ", "X.X  X..X   ", "XX   X..X   ", "X     X..X  ", "      X..X  ",
    "       XX   ",
};

TKey KeyFromSym(xkb_keysym_t sym)
{
    switch (sym) {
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

} // namespace

TWaylandSeat::TWaylandSeat(TWaylandConnection& connection, wl_seat* seat, std::uint32_t name)
    : FConnection(connection), FSeat(seat), FName(name)
{
    wl_seat_add_listener(FSeat, &SeatListener, this);
}

TWaylandSeat::~TWaylandSeat()
{
    if (FPointer != nullptr)
        wl_pointer_destroy(FPointer);
    if (FKeyboard != nullptr)
        wl_keyboard_destroy(FKeyboard);
    if (FCursorSurface != nullptr)
        wl_surface_destroy(FCursorSurface);
    if (FKeyState != nullptr)
        xkb_state_unref(FKeyState);
    if (FKeymap != nullptr)
        xkb_keymap_unref(FKeymap);
    if (FXkb != nullptr)
        xkb_context_unref(FXkb);
    wl_seat_destroy(FSeat);
}

void TWaylandSeat::Forget(wl_surface* surface)
{
    if (FPointerFocus == surface)
        FPointerFocus = nullptr;
    if (FKeyboardFocus == surface)
        FKeyboardFocus = nullptr;
}

void TWaylandSeat::Capabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (pointer && self.FPointer == nullptr) {
        self.FPointer = wl_seat_get_pointer(self.FSeat);
        wl_pointer_add_listener(self.FPointer, &PointerListener, &self);
    } else if (!pointer && self.FPointer != nullptr) {
        wl_pointer_destroy(self.FPointer);
        self.FPointer = nullptr;
        self.FPointerFocus = nullptr;
    }
    if (keyboard && self.FKeyboard == nullptr) {
        self.FKeyboard = wl_seat_get_keyboard(self.FSeat);
        wl_keyboard_add_listener(self.FKeyboard, &KeyboardListener, &self);
    } else if (!keyboard && self.FKeyboard != nullptr) {
        wl_keyboard_destroy(self.FKeyboard);
        self.FKeyboard = nullptr;
        self.FKeyboardFocus = nullptr;
    }
}

void TWaylandSeat::SetCursor(std::uint32_t serial)
{
    TWaylandWindow* window = FConnection.WindowOf(FPointerFocus);
    if (window == nullptr)
        return;
    // An arrow of our own, drawn at the window's scale: loading a cursor theme takes every cursor
    // of it into memory (megabytes at scale 2) for the one arrow the window shows.
    const int scale = std::max(1, static_cast<int>(std::ceil(window->Scale())));
    if (!FCursorBuffer || FCursorScale != scale) {
        const int rows = static_cast<int>(std::size(ARROW));
        const int columns = static_cast<int>(std::strlen(ARROW[0]));
        FCursorBuffer = std::make_unique<TShmBuffer>(FConnection.Shm(), columns * scale, rows * scale, true);
        const TBorrowedPixels& pixels = FCursorBuffer->Pixels();
        for (int y = 0; y < pixels.Height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(pixels.Pixels) + y * pixels.Pitch);
            for (int x = 0; x < pixels.Width; ++x) {
                const char cell = ARROW[y / scale][x / scale];
                row[x] = cell == 'X' ? 0xFF000000u : cell == '.' ? 0xFFFFFFFFu : 0u;
            }
        }
        FCursorScale = scale;
    }
    if (FCursorSurface == nullptr)
        FCursorSurface = wl_compositor_create_surface(FConnection.Compositor());
    wl_surface_set_buffer_scale(FCursorSurface, scale);
    wl_surface_attach(FCursorSurface, FCursorBuffer->Handle(), 0, 0);
    wl_surface_damage_buffer(FCursorSurface, 0, 0, FCursorBuffer->Width(), FCursorBuffer->Height());
    wl_surface_commit(FCursorSurface);
    wl_pointer_set_cursor(FPointer, serial, FCursorSurface, 0, 0);
}

void TWaylandSeat::PointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, std::int32_t x,
                                std::int32_t y)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    TWaylandWindow* window = self.FConnection.WindowOf(surface);
    self.FPointerFocus = window != nullptr ? surface : nullptr;
    if (window == nullptr)
        return;
    self.SetCursor(serial);
    self.FPointerX = static_cast<float>(wl_fixed_to_double(x));
    self.FPointerY = static_cast<float>(wl_fixed_to_double(y));
    if (!self.FDiscarding)
        window->Events().MouseEvent({TMouseEvent::TKind::Move, TMouseButton::Left, self.FPointerX, self.FPointerY,
                                     self.Shift()});
}

void TWaylandSeat::PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    if (surface == nullptr || surface != self.FPointerFocus)
        return;
    self.FPointerFocus = nullptr;
    // Hover ends even when the pointer left during a run.
    if (TWaylandWindow* window = self.FConnection.WindowOf(surface))
        window->Events().MouseEvent({TMouseEvent::TKind::Leave, TMouseButton::Left, -1, -1, 0});
}

void TWaylandSeat::PointerMotion(void* data, wl_pointer*, std::uint32_t, std::int32_t x, std::int32_t y)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    TWaylandWindow* window = self.FConnection.WindowOf(self.FPointerFocus);
    if (window == nullptr)
        return;
    self.FPointerX = static_cast<float>(wl_fixed_to_double(x));
    self.FPointerY = static_cast<float>(wl_fixed_to_double(y));
    if (!self.FDiscarding)
        window->Events().MouseEvent({TMouseEvent::TKind::Move, TMouseButton::Left, self.FPointerX, self.FPointerY,
                                     self.Shift()});
}

void TWaylandSeat::PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                                 std::uint32_t state)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    TWaylandWindow* window = self.FConnection.WindowOf(self.FPointerFocus);
    if (window == nullptr || self.FDiscarding)
        return;
    window->Events().MouseEvent({state == WL_POINTER_BUTTON_STATE_PRESSED ? TMouseEvent::TKind::Down
                                                                          : TMouseEvent::TKind::Up,
                                 ButtonFromCode(button), self.FPointerX, self.FPointerY, self.Shift()});
}

void TWaylandSeat::Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    struct TClose {
        int Fd;
        ~TClose() { close(Fd); }
    } closeFd{fd};
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0)
        return;
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED)
        return;
    if (self.FXkb == nullptr)
        self.FXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = self.FXkb != nullptr ? xkb_keymap_new_from_buffer(self.FXkb, static_cast<const char*>(text),
                                                                           size - 1, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                           XKB_KEYMAP_COMPILE_NO_FLAGS)
                                              : nullptr;
    munmap(text, size);
    if (keymap == nullptr)
        return;
    if (self.FKeyState != nullptr)
        xkb_state_unref(self.FKeyState);
    if (self.FKeymap != nullptr)
        xkb_keymap_unref(self.FKeymap);
    self.FKeymap = keymap;
    self.FKeyState = xkb_state_new(keymap);
}

void TWaylandSeat::KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    TWaylandWindow* window = self.FConnection.WindowOf(surface);
    self.FKeyboardFocus = window != nullptr ? surface : nullptr;
    if (window != nullptr)
        window->KeyboardFocus(true);
}

void TWaylandSeat::KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    if (surface == nullptr || surface != self.FKeyboardFocus)
        return;
    self.FKeyboardFocus = nullptr;
    if (TWaylandWindow* window = self.FConnection.WindowOf(surface))
        window->KeyboardFocus(false);
}

void TWaylandSeat::Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t time, std::uint32_t key,
                       std::uint32_t state)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    TWaylandWindow* window = self.FConnection.WindowOf(self.FKeyboardFocus);
    if (window == nullptr || self.FDiscarding || self.FKeyState == nullptr)
        return;
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    // The key as a screen reader sees it: XKB's keycode (the evdev code + 8) is X's.
    TAtspiKey atspiKey{pressed, key + 8, xkb_state_key_get_one_sym(self.FKeyState, key + 8),
                       xkb_state_serialize_mods(self.FKeyState, XKB_STATE_MODS_EFFECTIVE), time, {}, false};
    char text[16] = {};
    if (xkb_state_key_get_utf8(self.FKeyState, key + 8, text, sizeof text) > 0 && static_cast<unsigned char>(text[0]) >= 0x20
        && text[0] != 0x7F) {
        atspiKey.Text = text;
        atspiKey.IsText = true;
    } else if (xkb_keysym_get_name(atspiKey.Keysym, text, sizeof text) > 0) {
        atspiKey.Text = text;
    }
    // The compositor repeats no keys: a held key is one press here, so no repeat can activate.
    std::optional<TKeyEvent> event;
    if (pressed)
        event = TKeyEvent{KeyFromSym(atspiKey.Keysym), self.Shift(), false};
    window->DeliverKey(atspiKey, event);
}

void TWaylandSeat::Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                             std::uint32_t locked, std::uint32_t group)
{
    auto& self = *static_cast<TWaylandSeat*>(data);
    if (self.FKeyState != nullptr)
        xkb_state_update_mask(self.FKeyState, depressed, latched, locked, 0, 0, group);
}

TShiftState TWaylandSeat::Shift() const
{
    if (FKeyState == nullptr)
        return 0;
    const auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(FKeyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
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
