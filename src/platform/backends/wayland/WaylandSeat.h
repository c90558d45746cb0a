#pragma once

#include <cstdint>
#include <memory>

struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_surface;
struct wl_array;

namespace Fw {

class TArrowCursor;
class TSeatFocus;
class TWaylandConnection;

// One wl_seat of the compositor: its pointer and keyboard, whose events it hands to the seat's
// state (TSeatFocus), which the connection keeps, unchanged, for as long as the seat exists.
// Over a window's content the pointer shows our own arrow.
class TWaylandSeat {
public:
    TWaylandSeat(TWaylandConnection& connection, TSeatFocus& focus, wl_seat* seat, std::uint32_t name);
    // The seat's pointer and keyboard go; the state is told (TSeatFocus::SeatGone).
    ~TWaylandSeat();
    TWaylandSeat(const TWaylandSeat&) = delete;
    TWaylandSeat& operator=(const TWaylandSeat&) = delete;

    // The name of the seat's global.
    [[nodiscard]] std::uint32_t Name() const { return FName; }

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
    TWaylandConnection& FConnection;
    TSeatFocus& FFocus;
    wl_seat* FSeat = nullptr;
    std::uint32_t FName = 0;
    wl_pointer* FPointer = nullptr;
    wl_keyboard* FKeyboard = nullptr;
    std::unique_ptr<TArrowCursor> FCursor;
};

} // namespace Fw
