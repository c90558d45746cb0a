/*
 * Turns the events of one wl_seat into calls on TSeatFocus. Capabilities creates and destroys the
 * pointer and the keyboard as the compositor announces them, and their listeners convert the
 * values and pass them on. Two things are handled here: the arrow shown when the pointer enters a
 * window, and the mapping of the keymap's file. The listeners hold the seat's address as `data`,
 * so the object must stay where it is until its destructor has destroyed them.
 */
#include "backends/wayland/WaylandSeat.h"

#include "backends/wayland/Cursor.h"
#include "backends/wayland/SeatFocus.h"
#include "backends/wayland/WaylandConnection.h"
#include "backends/wayland/WaylandWindow.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <sys/mman.h>
#include <unistd.h>

namespace Fw {

namespace {

const wl_seat_listener SeatListener = {TWaylandSeat::Capabilities, [](void*, wl_seat*, const char*) {}};

// Scrolling is not used, but its events still need functions, since libwayland aborts the program
// on an event whose entry is null.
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

TWaylandSeat& SeatOf(void* data) { return *static_cast<TWaylandSeat*>(data); }

// wl_fixed_t counts in 1/256: 384 becomes 1.5.
float Coordinate(wl_fixed_t value) { return static_cast<float>(wl_fixed_to_double(value)); }

} // namespace

// Takes over `seat`, which the destructor destroys. Capabilities is called from a later dispatch,
// not from within this constructor.
TWaylandSeat::TWaylandSeat(TWaylandConnection& connection, TSeatFocus& focus, wl_seat* seat, std::uint32_t name)
    : FConnection(connection), FFocus(focus), FSeat(seat), FName(name)
{
    wl_seat_add_listener(FSeat, &SeatListener, this);
}

TWaylandSeat::~TWaylandSeat()
{
    // The state is told first, while the devices still exist; the cursor then goes before the
    // pointer that shows it.
    FFocus.SeatGone();
    FCursor.reset();
    if (FPointer != nullptr)
        wl_pointer_destroy(FPointer);
    if (FKeyboard != nullptr)
        wl_keyboard_destroy(FKeyboard);
    wl_seat_destroy(FSeat);
}

// Runs again whenever devices come or go, and compares the new bits with what is held, so a
// repeated announcement changes nothing. Going from 3 (pointer and keyboard) to 2 drops the
// pointer and leaves the keyboard alone.
void TWaylandSeat::Capabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    auto& self = SeatOf(data);
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (pointer && self.FPointer == nullptr) {
        self.FPointer = wl_seat_get_pointer(self.FSeat);
        wl_pointer_add_listener(self.FPointer, &PointerListener, &self);
    } else if (!pointer && self.FPointer != nullptr) {
        // FCursor is kept: Show is given the pointer on each entry, so the same arrow serves a
        // pointer that appears later.
        self.FFocus.PointerGone();
        wl_pointer_destroy(self.FPointer);
        self.FPointer = nullptr;
    }
    if (keyboard && self.FKeyboard == nullptr) {
        self.FKeyboard = wl_seat_get_keyboard(self.FSeat);
        wl_keyboard_add_listener(self.FKeyboard, &KeyboardListener, &self);
    } else if (!keyboard && self.FKeyboard != nullptr) {
        self.FFocus.KeyboardGone();
        wl_keyboard_destroy(self.FKeyboard);
        self.FKeyboard = nullptr;
    }
}

void TWaylandSeat::PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                                std::int32_t x, std::int32_t y)
{
    auto& self = SeatOf(data);
    // Over a surface that is not one of our windows, such as a decoration, the cursor is left to
    // its owner.
    if (TWaylandWindow* window = self.FConnection.WindowOf(surface)) {
        // Made on first use because globals come in any order: when the seat is bound, the
        // compositor or the shared memory may not be there yet.
        if (!self.FCursor)
            self.FCursor = std::make_unique<TArrowCursor>(self.FConnection.Compositor(), self.FConnection.Shm());
        // Cursor scales are whole numbers, so 1.25 is rounded up to 2, and nothing goes below 1.
        // The serial of this enter event is what entitles the client to set the cursor.
        self.FCursor->Show(pointer, serial, std::max(1, static_cast<int>(std::ceil(window->Scale()))));
    }
    self.FFocus.PointerEnter(surface, Coordinate(x), Coordinate(y));
}

void TWaylandSeat::PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface)
{
    SeatOf(data).FFocus.PointerLeave(surface);
}

// Motion names no surface: the position is relative to the one last entered.
void TWaylandSeat::PointerMotion(void* data, wl_pointer*, std::uint32_t, std::int32_t x, std::int32_t y)
{
    SeatOf(data).FFocus.PointerMotion(Coordinate(x), Coordinate(y));
}

// `button` is passed on as the Linux input code, 0x110 for the left button.
void TWaylandSeat::PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                                 std::uint32_t state)
{
    SeatOf(data).FFocus.PointerButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void TWaylandSeat::Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    // The descriptor belongs to the receiver, so it is closed on each way out, the early returns
    // included.
    struct TClose {
        int Fd;
        ~TClose() { close(Fd); }
    } closeFd{fd};
    // A length of 0 cannot be mapped. On this or a failed mapping the state is not called and
    // keeps the keymap it had.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0)
        return;
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED)
        return;
    (void)SeatOf(data).FFocus.Keymap(static_cast<const char*>(text), size);
    // The text is gone after this, so TSeatFocus::Keymap must be done with it when it returns.
    munmap(text, size);
}

// The list of keys already held down is dropped, so a key pressed before the window got the focus
// does not count as a press here.
void TWaylandSeat::KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
{
    SeatOf(data).FFocus.KeyboardEnter(surface);
}

void TWaylandSeat::KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface)
{
    SeatOf(data).FFocus.KeyboardLeave(surface);
}

// `key` is the Linux input code, 8 less than the XKB keycode: the key 30 here is 38 in the keymap.
// It is passed on without that offset.
void TWaylandSeat::Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t time, std::uint32_t key,
                       std::uint32_t state)
{
    // The compositor repeats no keys: a held key is one press here, so no repeat can activate.
    SeatOf(data).FFocus.Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED, time);
}

// The masks and the group are meant for the keymap last received, and replace the earlier state as
// a whole.
void TWaylandSeat::Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                             std::uint32_t locked, std::uint32_t group)
{
    SeatOf(data).FFocus.Modifiers(depressed, latched, locked, group);
}

} // namespace Fw
