#pragma once

#include "seam/Input.h"

#include <cstdint>
#include <memory>

struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_surface;
struct wl_array;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace Fw {

class TWaylandConnection;
class TShmBuffer;

// The input seat: the pointer and the keyboard, their events turned into ours and sent to the
// window they are on. Keys are read through the compositor's keymap, without a compose table (the
// program reads keys, never text). Events on surfaces that are not a window's content (libdecor's
// title bar) are left to their owner.
class TWaylandSeat {
public:
    TWaylandSeat(TWaylandConnection& connection, wl_seat* seat, std::uint32_t name);
    ~TWaylandSeat();
    TWaylandSeat(const TWaylandSeat&) = delete;
    TWaylandSeat& operator=(const TWaylandSeat&) = delete;

    // The name of the seat's global.
    [[nodiscard]] std::uint32_t Name() const { return FName; }
    // While set, clicks, moves and keys are dropped; the state they leave (the keys' modifiers,
    // where the pointer is) is still kept.
    void SetDiscarding(bool discarding) { FDiscarding = discarding; }
    // The window of `surface` is going: no more input for it.
    void Forget(wl_surface* surface);

    // The listeners of the seat, its pointer and its keyboard.
    static void Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                             std::int32_t x, std::int32_t y);
    static void PointerLeave(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface);
    static void PointerMotion(void* data, wl_pointer* pointer, std::uint32_t time, std::int32_t x, std::int32_t y);
    static void PointerButton(void* data, wl_pointer* pointer, std::uint32_t serial, std::uint32_t time,
                              std::uint32_t button, std::uint32_t state);
    static void Keymap(void* data, wl_keyboard* keyboard, std::uint32_t format, std::int32_t fd, std::uint32_t size);
    static void KeyboardEnter(void* data, wl_keyboard* keyboard, std::uint32_t serial, wl_surface* surface,
                              wl_array* keys);
    static void KeyboardLeave(void* data, wl_keyboard* keyboard, std::uint32_t serial, wl_surface* surface);
    static void Key(void* data, wl_keyboard* keyboard, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
                    std::uint32_t state);
    static void Modifiers(void* data, wl_keyboard* keyboard, std::uint32_t serial, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group);

private:
    [[nodiscard]] TShiftState Shift() const;
    void SetCursor(std::uint32_t serial);

    TWaylandConnection& FConnection;
    wl_seat* FSeat = nullptr;
    std::uint32_t FName = 0;
    wl_pointer* FPointer = nullptr;
    wl_keyboard* FKeyboard = nullptr;
    xkb_context* FXkb = nullptr;
    xkb_keymap* FKeymap = nullptr;
    xkb_state* FKeyState = nullptr;
    wl_surface* FPointerFocus = nullptr;   // a window's content surface, or null
    wl_surface* FKeyboardFocus = nullptr;
    float FPointerX = 0;
    float FPointerY = 0;
    std::unique_ptr<TShmBuffer> FCursorBuffer;
    wl_surface* FCursorSurface = nullptr;
    int FCursorScale = 0;
    bool FDiscarding = false;
};

} // namespace Fw
