/*
 * Opens the connection to the X server and holds what a backend needs from it: the screen, the
 * atoms, a visual with its pixel layout, the shared-memory support, the arrow cursor, the keyboard
 * state and the scale. The constructor does this in a fixed order and either finishes or throws
 * with the connection closed again. Afterwards the event loop drives it: XKB events go to
 * HandleXkbEvent, changes of the desktop's settings lead to FindSettingsOwner and ReadScale, and
 * CheckConnection ends the program once the server is gone. What the server fails to answer is
 * mostly read as empty or absent, so callers fall back to defaults.
 */
#include "backends/x11/X11Display.h"

#include "backends/x11/X11Settings.h"
#include "core/Exceptions.h"
#include "core/MemoryShortage.h"
#include "core/SysUtils.h"

#include <xcb/shm.h>
// xkb.h names a member `explicit`, which C++ reserves: renamed while it is read, as Qt does.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace Fw {

namespace {

// Indexed by TAtom, so the order here must be the enumeration's. The null slot is the settings
// selection, whose name depends on the screen number and is put together in the constructor.
constexpr const char* ATOM_NAMES[] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PING", "_NET_WM_PID", "_NET_WM_ICON",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL", "_NET_WORKAREA", "_NET_ACTIVE_WINDOW", "_XSETTINGS_SETTINGS", nullptr, "MANAGER",
};
// Catches a name added on one side only; it compares the counts, not the order.
static_assert(std::size(ATOM_NAMES) == static_cast<std::size_t>(TAtom::Count));

constexpr int SPARE_DESCRIPTORS = 3;

// The XC_left_ptr glyph of the X cursor font, and its mask.
constexpr std::uint16_t LEFT_PTR = 68;

// xcb hands out replies allocated with malloc, which the caller must free; delete would be wrong
// for them. A null reply is never passed to the deleter.
template <typename T>
struct TFree {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree<T>>;

// Picks one of three explanations: DISPLAY unset or empty, too few file descriptors (when
// OpenFilesNote has something to say about `error`), or a server that does not answer or refuses.
std::string NoDisplayMessage(const char* display, int error)
{
    if (display == nullptr || *display == '\0')
        return "No display: DISPLAY is not set, and no Wayland compositor was found (WAYLAND_DISPLAY). Run the "
               "program on an X11 or Wayland desktop.";
    std::string why = "no X server answers there, or it refused the connection";
    if (const std::string note = OpenFilesNote(error); !note.empty())
        why = std::string("cannot connect: ") + std::strerror(error) + note;
    return "No display: cannot open the X display \"" + std::string(display) + "\" (DISPLAY): " + why
           + ". Run the program on an X11 or Wayland desktop.";
}

} // namespace

// True where a pixel is a native 32-bit word laid out as 0xRRGGBB: red 255, green 128, blue 0 is
// then 0xff8000. The byte order counts too, since a server of the other endianness reads the same
// word reversed.
bool TX11PixelFormat::Direct() const
{
    return RedMask == 0xff0000 && GreenMask == 0xff00 && BlueMask == 0xff && BitsPerPixel == 32
           && MsbFirst == (std::endian::native == std::endian::big);
}

TX11Display::TX11Display()
{
    const char* display = std::getenv("DISPLAY");
    FName = display != nullptr ? display : "";
    int screenNumber = 0;
    // Cleared first, so that an errno left by some earlier call is not taken for the reason the
    // connection failed.
    errno = 0;
    FConnection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails; the failure shows only here, and the
    // object must still be given to xcb_disconnect. errno is saved before that call, which may
    // change it.
    if (xcb_connection_has_error(FConnection) != 0) {
        const int error = errno;
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        throw EPlatformError(NoDisplayMessage(display, error));
    }
    try {
        // The descriptors the half needs beside the connection (the termination signals' pipe, a
        // shared-memory file while it is handed over): short of them, the display is as good as
        // unopened, and the limit is named.
        if (const int error = SpareFilesError(SPARE_DESCRIPTORS); error != 0)
            throw EPlatformError(NoDisplayMessage(display, error));
        const xcb_setup_t* setup = xcb_get_setup(FConnection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // Running out of screens leaves rem at 0: with one screen and screenNumber 1, a single
        // step gets there and the check below throws.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            throw EPlatformError("No display: the X display \"" + FName + "\" has no screen "
                                 + std::to_string(screenNumber) + ".");
        // Points into the setup data that xcb owns, so it is valid only as long as the connection.
        FScreen = screens.data;
        // Every atom asked for at once: one round trip.
        const std::string selection = "_XSETTINGS_S" + std::to_string(screenNumber);
        // The requests go out in one loop and the replies are read in another; waiting inside the
        // first loop would cost a round trip for each atom. The two prefetches in between travel
        // with them.
        xcb_intern_atom_cookie_t cookies[static_cast<int>(TAtom::Count)];
        for (int i = 0; i < static_cast<int>(TAtom::Count); ++i) {
            const char* name = ATOM_NAMES[i] != nullptr ? ATOM_NAMES[i] : selection.c_str();
            cookies[i] = xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        }
        xcb_prefetch_extension_data(FConnection, &xcb_shm_id);
        xcb_prefetch_maximum_request_length(FConnection);
        for (int i = 0; i < static_cast<int>(TAtom::Count); ++i) {
            const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(FConnection, cookies[i], nullptr));
            // A null reply gives XCB_NONE. If the cause is a lost connection, CheckConnection
            // below ends the program before such an atom is used.
            FAtoms[i] = reply ? reply->atom : XCB_NONE;
        }
        CheckConnection();
        ChooseVisual();
        // MIT-SHM 1.2 takes a memfd; a server on another machine cannot map it.
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(FConnection, &xcb_shm_id);
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        // The socket's family tells whether the server is reached on this machine: a display
        // forwarded over TCP is not AF_UNIX and goes without shared memory.
        const bool local = getsockname(xcb_get_file_descriptor(FConnection), reinterpret_cast<sockaddr*>(&address),
                                       &length) == 0 && address.ss_family == AF_UNIX;
        if (shm != nullptr && shm->present && local) {
            const TReply<xcb_shm_query_version_reply_t> version(
                xcb_shm_query_version_reply(FConnection, xcb_shm_query_version(FConnection), nullptr));
            // Version 1.2 or later: 1.1 fails, 1.2 and 2.0 pass.
            FShm = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
            FShmCompletion = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
        }
        // The arrow over the window, from the server's cursor font, as every X program has it.
        const xcb_font_t font = xcb_generate_id(FConnection);
        xcb_open_font(FConnection, font, 6, "cursor");
        FArrow = xcb_generate_id(FConnection);
        // Black on white, the mask being the glyph that follows the arrow's. The cursor does not
        // depend on the font once made, so the font is closed right after.
        xcb_create_glyph_cursor(FConnection, FArrow, font, font, LEFT_PTR, LEFT_PTR + 1, 0, 0, 0, 0xffff, 0xffff,
                                0xffff);
        xcb_close_font(FConnection, font);
        StartKeyboard();
        // The root's resources and the settings daemon are followed from here on.
        const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Selected before the owner is looked up: a daemon that starts in between is then
        // announced by an event instead of being missed. Structure events on the root are what
        // bring the MANAGER message.
        xcb_change_window_attributes(FConnection, Root(), XCB_CW_EVENT_MASK, &rootEvents);
        // Must come before ReadScale, which asks the owner found here first.
        FindSettingsOwner();
        (void)ReadScale();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connection is
        // closed here.
        xcb_disconnect(FConnection);
        throw;
    }
}

TX11Display::~TX11Display()
{
    // The server frees the cursor and any colormap made here when the connection closes.
    xcb_disconnect(FConnection);
}

void TX11Display::ChooseVisual()
{
    // The root's visual where it is TrueColor; else a 24-bit TrueColor one of the screen's, with a
    // colormap of its own.
    const xcb_visualtype_t* chosen = nullptr;
    std::uint8_t depth = 0;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(FScreen); d.rem > 0; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            const bool root = v.data->visual_id == FScreen->root_visual;
            const bool trueColour = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
            // A root visual that is not TrueColor is taken only while nothing else is chosen, and
            // gives way to a 24-bit one found later. With an 8-bit palette root and a 24-bit
            // TrueColor visual, the latter wins in either order of the walk.
            if (root && (trueColour || chosen == nullptr)) {
                chosen = v.data;
                depth = d.data->depth;
            } else if (trueColour && d.data->depth == 24 && v.data->red_mask == 0xff0000 && v.data->blue_mask == 0xff
                       && (chosen == nullptr || chosen->_class != XCB_VISUAL_CLASS_TRUE_COLOR || depth < 15)) {
                chosen = v.data;
                depth = d.data->depth;
            }
        }
    if (chosen == nullptr)
        return;
    FVisual = chosen->visual_id;
    FDepth = depth;
    FVisualClass = chosen->_class;
    FFormat.RedMask = chosen->red_mask;
    FFormat.GreenMask = chosen->green_mask;
    FFormat.BlueMask = chosen->blue_mask;
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    FFormat.MsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // The bits a pixel takes in an image are not its depth: depth 24 commonly takes 32. The server
    // lists the size for each depth.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == depth)
            FFormat.BitsPerPixel = f.data->bits_per_pixel;
    if (FVisual == FScreen->root_visual) {
        FColormap = FScreen->default_colormap;
    } else {
        // A window's colormap must belong to the window's own visual, so the screen's default one
        // cannot serve here.
        FColormap = xcb_generate_id(FConnection);
        xcb_create_colormap(FConnection, XCB_COLORMAP_ALLOC_NONE, FColormap, FScreen->root, FVisual);
    }
}

// Kept out of the constructor, so that a display with an unusable screen can still be opened and
// the error comes when this is called. Depth 15 in 16 bits passes; depth 24 packed into 24 bits
// does not.
void TX11Display::RequireDrawableVisual() const
{
    const bool direct = FVisualClass == XCB_VISUAL_CLASS_TRUE_COLOR || FVisualClass == XCB_VISUAL_CLASS_DIRECT_COLOR;
    const bool packable = FFormat.BitsPerPixel == 16 || FFormat.BitsPerPixel == 32;
    if (!direct || FDepth < 15 || !packable)
        throw EPlatformError("The screen has " + std::to_string(FScreen->root_depth) + " bits a pixel"
                             + (direct ? "" : " with a palette")
                             + "; the program needs a screen of 15 bits a pixel or more without one (TrueColor).");
}

std::size_t TX11Display::MaxRequestBytes() const
{
    // The protocol counts in units of four bytes: 65535 units are 262140 bytes. The limit covers
    // the whole request, its header included.
    return static_cast<std::size_t>(xcb_get_maximum_request_length(FConnection)) * 4;
}

void TX11Display::StartKeyboard()
{
    std::uint8_t firstEvent = 0;
    // Has to succeed before any other XKB request. The event base it returns is what the event
    // loop compares event types with to route them to HandleXkbEvent.
    if (!xkb_x11_setup_xkb_extension(FConnection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        throw EPlatformError("The X display \"" + FName + "\" has no keyboard extension (XKB), which the program "
                                                          "needs to read keys.");
    FXkbEvent = firstEvent;
    FKeyboardDevice = xkb_x11_get_core_keyboard_device_id(FConnection);
    if (FKeyboardDevice < 0 || FKeyboard.Context() == nullptr)
        throw EPlatformError("Cannot read the keyboard of the X display \"" + FName + "\".");
    LoadKeymap();
    // The keymap and the modifiers follow XKB's own events, so that input dropped unread leaves no
    // modifier held; a held key repeats as presses alone (detectable auto-repeat).
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
                                     | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    // The parts whose change can alter what a key means; a change to one of them brings a map
    // event and so a new keymap.
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
                                       | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
                                       | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
                                       | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    // affectState names the parts being set and stateDetails the ones wanted, so the rest are
    // switched off. The six wanted are the six values HandleXkbEvent passes to
    // xkb_state_update_mask.
    details.affectState = 0x3fff;
    details.stateDetails = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH
                           | XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE
                           | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_aux(FConnection, static_cast<xcb_xkb_device_spec_t>(FKeyboardDevice), events, 0, 0,
                              mapParts, mapParts, &details);
    // The backend calls a press a repeat when the key is already down. Without this flag the
    // server would send a release before each repeated press, and every repeat would look like a
    // new press.
    constexpr std::uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::free(xcb_xkb_per_client_flags_reply(
        FConnection, xcb_xkb_per_client_flags(FConnection, XCB_XKB_ID_USE_CORE_KBD, repeat, repeat, 0, 0, 0),
        nullptr));
}

void TX11Display::LoadKeymap()
{
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(FKeyboard.Context(), FConnection, FKeyboardDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // Read from the device, so that modifiers already held or locked count from the start; state
    // events then carry it on.
    xkb_state* state = keymap != nullptr ? xkb_x11_state_new_from_device(keymap, FConnection, FKeyboardDevice) : nullptr;
    // Where a new keymap cannot be read, the keymap that was, rather than none.
    if (!FKeyboard.Replace(keymap, state) && FKeyboard.State() == nullptr)
        throw EPlatformError("Cannot read the keymap of the X display \"" + FName + "\".");
}

void TX11Display::HandleXkbEvent(const xcb_generic_event_t& event)
{
    // Every XKB event carries its kind in the second byte and its device after the time.
    const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(&event);
    // Events for other devices would overwrite the state of the core keyboard, the one whose
    // keymap is loaded.
    if (any->deviceID != FKeyboardDevice)
        return;
    // xcb's generic event has no name for the second byte, where XKB puts the kind; pad0 is that
    // byte.
    switch (event.pad0) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
        const auto* changed = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(&event);
        // Other changes to the keyboard leave the keycodes, and so the keymap, as they were.
        if ((changed->changed & XCB_XKB_NKN_DETAIL_KEYCODES) != 0)
            LoadKeymap();
        break;
    }
    case XCB_XKB_MAP_NOTIFY:
        LoadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY:
        // The event carries the full state, not a difference, so one event sets everything right
        // whatever went before. Key events are not fed to the state as well: the server is the
        // only source.
        xkb_state_update_mask(FKeyboard.State(), any->baseMods, any->latchedMods, any->lockedMods,
                              static_cast<xkb_layout_index_t>(any->baseGroup),
                              static_cast<xkb_layout_index_t>(any->latchedGroup),
                              static_cast<xkb_layout_index_t>(any->lockedGroup));
        break;
    default:
        break;
    }
}

// On a broken connection xcb drops requests and returns null for replies and events, which looks
// the same as having nothing to read. Code that drains events or waits for a reply therefore calls
// this afterwards.
void TX11Display::CheckConnection() const
{
    const int error = xcb_connection_has_error(FConnection);
    if (error == 0)
        return;
    // The end at once: nothing more can be shown or said on a connection that is gone.
    std::fprintf(stderr, "%s: Lost the display %s: the connection to the X server was closed.\n",
                 ProgramName().c_str(), FName.c_str());
    // xcb closes a connection whose buffers it could not allocate.
    if (error == XCB_CONN_CLOSED_MEM_INSUFFICIENT || NearAddressSpaceLimit())
        std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), TooLittleMemory().c_str());
    // _exit runs no destructors and flushes no streams, so the message is flushed by hand.
    std::fflush(stderr);
    _exit(1);
}

// Returns the raw bytes, cut off at maxBytes, which should be a multiple of four because the
// request counts in 32-bit units: 16 bytes are 4 units. A property that is not set, a window that
// is gone and a failed request all give an empty string.
std::string TX11Display::Property(xcb_window_t window, xcb_atom_t property, std::size_t maxBytes) const
{
    const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        FConnection,
        xcb_get_property(FConnection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<std::uint32_t>(maxBytes / 4)),
        nullptr));
    if (!reply)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    return length > 0 ? std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                     static_cast<std::size_t>(length))
                      : std::string();
}

// Run at start and again when a daemon announces itself. Watching the owner's properties is what
// brings a change of its settings to the event loop; with no owner, ReadScale uses the root's
// resource alone.
void TX11Display::FindSettingsOwner()
{
    const TReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        FConnection, xcb_get_selection_owner(FConnection, Atom(TAtom::XSETTINGS_SELECTION)), nullptr));
    FSettingsOwner = reply ? reply->owner : XCB_NONE;
    if (FSettingsOwner != XCB_NONE) {
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FSettingsOwner, XCB_CW_EVENT_MASK, &events);
    }
}

// Returns whether the scale differs from the last one read, so that the windows are rescaled only
// for a real change and not for each unrelated setting the daemon writes.
bool TX11Display::ReadScale()
{
    // A settings daemon's Xft/DPI is what the desktop changes live; the resource is the classic
    // setting (xrdb), read where no daemon says otherwise.
    constexpr std::size_t MAX_SETTINGS = 1 << 20;
    double dpi = 0;
    if (FSettingsOwner != XCB_NONE)
        dpi = XSettingsDpiOf(Property(FSettingsOwner, Atom(TAtom::_XSETTINGS_SETTINGS), MAX_SETTINGS));
    // Zero means that no value was found, either because there is no daemon or because it does not
    // give one.
    if (dpi == 0)
        dpi = XftDpiOf(Property(Root(), XCB_ATOM_RESOURCE_MANAGER, MAX_SETTINGS));
    std::string warning;
    const float scale = ScaleForXftDpi(dpi, warning);
    // Once per program: every window of a session reads the same resource.
    static bool warned = false;
    if (!warning.empty() && !warned) {
        Warn(warning);
        warned = true;
    }
    const bool changed = scale != FScale;
    FScale = scale;
    return changed;
}

// Starts from the whole screen and replaces that only with a plausible answer, so a window manager
// that sets no work area still leaves usable sizes. The results are in pixels, not scaled.
void TX11Display::WorkArea(int& x, int& y, int& width, int& height) const
{
    x = y = 0;
    width = FScreen->width_in_pixels;
    height = FScreen->height_in_pixels;
    // Four 32-bit numbers, x, y, width and height: the first desktop's, as the property holds such
    // a group for each.
    const std::string area = Property(Root(), Atom(TAtom::_NET_WORKAREA), 16);
    if (area.size() < 16)
        return;
    std::uint32_t values[4];
    std::memcpy(values, area.data(), sizeof values);
    // An empty area or one beyond 65535 is refused whole, before anything is assigned. With a
    // 40-pixel panel on top of a 1920 by 1080 screen, 0, 40, 1920, 1040 is accepted.
    if (values[2] == 0 || values[3] == 0 || values[2] > 65535 || values[3] > 65535)
        return;
    x = static_cast<int>(values[0]);
    y = static_cast<int>(values[1]);
    width = static_cast<int>(values[2]);
    height = static_cast<int>(values[3]);
}

} // namespace Fw
