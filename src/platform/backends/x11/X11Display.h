#pragma once

// The X11 half's connection to the X server on xcb: the atoms it speaks, the screen and the visual
// it draws with, whether MIT-SHM can be used, the keyboard through XKB (xkbcommon-x11), and the
// scale that the user set. Shared by the backend and its windows; plain xcb types stay in the
// .cpp files apart from the handles.

#include "backends/linux/XkbKeyboard.h"

#include <cstdint>
#include <memory>
#include <string>

#include <xcb/xcb.h>


namespace Fw {

enum class TAtom : std::uint8_t {
    WM_PROTOCOLS, WM_DELETE_WINDOW, UTF8_STRING, _NET_WM_NAME, _NET_WM_PING, _NET_WM_PID, _NET_WM_ICON,
    _NET_WM_WINDOW_TYPE, _NET_WM_WINDOW_TYPE_NORMAL, _NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_STATE,
    _NET_WM_STATE_MODAL, _NET_WORKAREA, _NET_ACTIVE_WINDOW, _XSETTINGS_SETTINGS, XSETTINGS_SELECTION, MANAGER,
    Count
};

// How the window's pixels go to the server: the visual's channel masks, the bits a pixel takes in
// an image and the image byte order. Direct: X8R8G8B8 words in our byte order, painted in place.
struct TX11PixelFormat {
    std::uint32_t RedMask = 0xff0000, GreenMask = 0xff00, BlueMask = 0xff;
    int BitsPerPixel = 32;
    bool MsbFirst = false;
    [[nodiscard]] bool Direct() const;
};

class TX11Display {
public:
    // Opens DISPLAY. Raises EPlatformError naming it if no X server answers or it lacks XKB.
    TX11Display();
    ~TX11Display();
    TX11Display(const TX11Display&) = delete;
    TX11Display& operator=(const TX11Display&) = delete;

    [[nodiscard]] xcb_connection_t* Connection() const { return FConnection; }
    [[nodiscard]] const xcb_screen_t& Screen() const { return *FScreen; }
    [[nodiscard]] xcb_window_t Root() const { return FScreen->root; }
    [[nodiscard]] xcb_atom_t Atom(TAtom atom) const { return FAtoms[static_cast<int>(atom)]; }
    [[nodiscard]] const std::string& Name() const { return FName; }

    // The visual windows are made with. Raises EPlatformError, naming the screen's depth, on a
    // screen with a palette or of fewer than 15 bits a pixel.
    void RequireDrawableVisual() const;
    [[nodiscard]] xcb_visualid_t Visual() const { return FVisual; }
    [[nodiscard]] std::uint8_t Depth() const { return FDepth; }
    [[nodiscard]] xcb_colormap_t Colormap() const { return FColormap; }
    [[nodiscard]] const TX11PixelFormat& Format() const { return FFormat; }
    [[nodiscard]] xcb_cursor_t Arrow() const { return FArrow; }
    // Whether images may go through MIT-SHM (the extension is there, 1.2 for passing a memfd, and
    // the server is on this machine); false from the first failure on.
    [[nodiscard]] bool UsesShm() const { return FShm; }
    void GiveUpShm() { FShm = false; }
    [[nodiscard]] std::uint8_t ShmCompletionEvent() const { return FShmCompletion; }
    // The largest request in bytes (BIG-REQUESTS included).
    [[nodiscard]] std::size_t MaxRequestBytes() const;

    // Device pixels per device-independent pixel: the XSETTINGS daemon's Xft/DPI where one runs,
    // else Xft.dpi in RESOURCE_MANAGER, else 1. ReadScale reads it again and says if it changed.
    [[nodiscard]] float Scale() const { return FScale; }
    bool ReadScale();
    // The XSETTINGS daemon's window, watched for changes of its settings (XCB_NONE: none runs).
    [[nodiscard]] xcb_window_t SettingsOwner() const { return FSettingsOwner; }
    // Looks for the XSETTINGS daemon again (it announced itself with MANAGER).
    void FindSettingsOwner();

    // The work area of the desktop (_NET_WORKAREA's first), else the screen, in device pixels.
    void WorkArea(int& x, int& y, int& width, int& height) const;

    // The keyboard: XKB's first event code, and the keymap and state kept up to date from XKB's
    // events (HandleXkbEvent).
    [[nodiscard]] std::uint8_t XkbEventBase() const { return FXkbEvent; }
    void HandleXkbEvent(const xcb_generic_event_t& event);
    [[nodiscard]] xkb_state* KeyState() const { return FKeyboard.State(); }

    // A lost connection ends the process: one line on standard error, exit code 1.
    void CheckConnection() const;

    // The property `property` of `window` as bytes (empty if it has none), at most `maxBytes`.
    [[nodiscard]] std::string Property(xcb_window_t window, xcb_atom_t property, std::size_t maxBytes) const;

private:
    void ChooseVisual();
    void StartKeyboard();
    void LoadKeymap();

    xcb_connection_t* FConnection = nullptr;
    const xcb_screen_t* FScreen = nullptr;
    std::string FName;
    xcb_atom_t FAtoms[static_cast<int>(TAtom::Count)] = {};
    xcb_visualid_t FVisual = 0;
    std::uint8_t FDepth = 0;
    std::uint8_t FVisualClass = 0;
    xcb_colormap_t FColormap = 0;
    TX11PixelFormat FFormat;
    xcb_cursor_t FArrow = 0;
    bool FShm = false;
    std::uint8_t FShmCompletion = 0;
    float FScale = 1;
    xcb_window_t FSettingsOwner = XCB_NONE;
    std::uint8_t FXkbEvent = 0;
    std::int32_t FKeyboardDevice = -1;
    TXkbKeyboard FKeyboard;
};

} // namespace Fw
