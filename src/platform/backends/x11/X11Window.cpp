#include "backends/x11/X11Window.h"

#include "backends/linux/LinuxLoop.h"
#include "backends/x11/X11Settings.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <xcb/shm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace Fw {

namespace {

// WM_SIZE_HINTS' flags (ICCCM 4.1.2.3).
constexpr std::uint32_t P_POSITION = 4, P_MIN_SIZE = 16, P_MAX_SIZE = 32, US_POSITION = 1, P_WIN_GRAVITY = 512;
// The client area itself stands where it was put, the frame around it (a dialog is centred by
// its content).
constexpr std::uint32_t STATIC_GRAVITY = 10;
// WM_HINTS: takes the keyboard focus when the window manager gives it, starts in the normal state.
constexpr std::uint32_t INPUT_HINT = 1, STATE_HINT = 2, NORMAL_STATE = 1;

void SetProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                 std::size_t count, const void* data)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, format, static_cast<std::uint32_t>(count),
                        data);
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

TX11Window::TX11Window(const TWindowParams& params, IWindowEvents& events, TX11Display& display, IRenderer& renderer,
                       const TX11Window* owner, bool ownerFocused)
    : FDisplay(display), FEvents(events), FRenderer(renderer), FConnection(display.Connection())
{
    display.RequireDrawableVisual();
    FScale = display.Scale();
    FDipWidth = params.ClientWidth;
    FDipHeight = params.ClientHeight;
    FWidth = DevicePixels(FDipWidth, FScale);
    FHeight = DevicePixels(FDipHeight, FScale);
    FKeepsSize = params.Dialog || owner != nullptr;
    FDialog = params.Dialog;
    int x = params.Left, y = params.Top;
    if (params.Dialog) {
        // Centred over its owner (over the screen where it has none), within the work area.
        int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
        display.WorkArea(areaX, areaY, areaWidth, areaHeight);
        int ownerX = areaX, ownerY = areaY, ownerWidth = areaWidth, ownerHeight = areaHeight;
        if (owner != nullptr && owner->ScreenOrigin(ownerX, ownerY)) {
            ownerWidth = owner->FWidth;
            ownerHeight = owner->FHeight;
        }
        x = ownerX + (ownerWidth - FWidth) / 2;
        y = ownerY + (ownerHeight - FHeight) / 2;
        x = std::max(areaX, std::min(x, areaX + areaWidth - FWidth));
        y = std::max(areaY, std::min(y, areaY + areaHeight - FHeight));
        FTakesFocus = owner == nullptr || ownerFocused;
    } else {
        // A new window has the keyboard, as window managers give it; on a bare server nothing else
        // would give it.
        FTakesFocus = true;
    }
    FWindow = xcb_generate_id(FConnection);
    const std::uint32_t eventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS
                                    | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS
                                    | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION
                                    | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
                                    | XCB_EVENT_MASK_FOCUS_CHANGE;
    // In the order of their bits: no background (the first paint covers it all, without a flash
    // of another colour), a border pixel (needed with a visual other than the root's), the
    // events, the colormap, the arrow.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, eventMask, display.Colormap(), display.Arrow()};
    xcb_create_window(FConnection, display.Depth(), FWindow, display.Root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(FWidth),
                      static_cast<std::uint16_t>(FHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, display.Visual(),
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP | XCB_CW_CURSOR,
                      values);
    FGc = xcb_generate_id(FConnection);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(FConnection, FGc, FWindow, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    SetCaption(params.Caption);
    // The program's name as its instance and class, which the desktop entry's StartupWMClass names.
    const std::string name = ProgramName();
    const std::string wmClass = name + '\0' + name + '\0';
    SetProperty(FConnection, FWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.size(), wmClass.data());
    const xcb_atom_t protocols[] = {display.Atom(TAtom::WM_DELETE_WINDOW), display.Atom(TAtom::_NET_WM_PING)};
    SetProperty(FConnection, FWindow, display.Atom(TAtom::WM_PROTOCOLS), XCB_ATOM_ATOM, 32, 2, protocols);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    SetProperty(FConnection, FWindow, display.Atom(TAtom::_NET_WM_PID), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const std::string host = HostName();
    SetProperty(FConnection, FWindow, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, host.size(), host.data());
    const std::uint32_t hints[9] = {INPUT_HINT | STATE_HINT, 1, NORMAL_STATE};
    SetProperty(FConnection, FWindow, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    if (params.Icon.Pixels != nullptr && params.Icon.Width > 0 && params.Icon.Height > 0) {
        std::vector<std::uint32_t> icon{static_cast<std::uint32_t>(params.Icon.Width),
                                        static_cast<std::uint32_t>(params.Icon.Height)};
        icon.insert(icon.end(), params.Icon.Pixels,
                    params.Icon.Pixels + static_cast<std::size_t>(params.Icon.Width) * params.Icon.Height);
        SetProperty(FConnection, FWindow, display.Atom(TAtom::_NET_WM_ICON), XCB_ATOM_CARDINAL, 32, icon.size(),
                    icon.data());
    }
    const xcb_atom_t type = display.Atom(params.Dialog ? TAtom::_NET_WM_WINDOW_TYPE_DIALOG : TAtom::_NET_WM_WINDOW_TYPE_NORMAL);
    SetProperty(FConnection, FWindow, display.Atom(TAtom::_NET_WM_WINDOW_TYPE), XCB_ATOM_ATOM, 32, 1, &type);
    if (owner != nullptr) {
        SetProperty(FConnection, FWindow, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner->FWindow);
        if (params.Dialog) {
            const xcb_atom_t modal = display.Atom(TAtom::_NET_WM_STATE_MODAL);
            SetProperty(FConnection, FWindow, display.Atom(TAtom::_NET_WM_STATE), XCB_ATOM_ATOM, 32, 1, &modal);
        }
    }
    SetSizeHints();
}

TX11Window::~TX11Window()
{
    if (FAtspi != nullptr)
        FAtspi->RemoveWindow(*this);
    if (Gone)
        Gone(FWindow);
    FreeSegment();
    xcb_free_gc(FConnection, FGc);
    xcb_destroy_window(FConnection, FWindow);
    xcb_flush(FConnection);
}

// Never smaller than the form, which is laid out for its size (the minimum, which window managers
// keep to); a dialog keeps its size.
void TX11Window::SetSizeHints()
{
    std::uint32_t hints[18] = {};
    hints[0] = P_POSITION | US_POSITION | P_MIN_SIZE | (FKeepsSize ? P_MAX_SIZE : 0) | (FDialog ? P_WIN_GRAVITY : 0);
    hints[5] = static_cast<std::uint32_t>(FWidth);
    hints[6] = static_cast<std::uint32_t>(FHeight);
    hints[7] = static_cast<std::uint32_t>(FWidth);
    hints[8] = static_cast<std::uint32_t>(FHeight);
    hints[17] = STATIC_GRAVITY;
    SetProperty(FConnection, FWindow, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

void TX11Window::SetCaption(const std::string& caption)
{
    const xcb_atom_t utf8 = FDisplay.Atom(TAtom::UTF8_STRING);
    SetProperty(FConnection, FWindow, FDisplay.Atom(TAtom::_NET_WM_NAME), utf8, 8, caption.size(), caption.data());
    SetProperty(FConnection, FWindow, XCB_ATOM_WM_NAME, IsAscii(caption) ? xcb_atom_t{XCB_ATOM_STRING} : utf8, 8, caption.size(),
                caption.data());
    xcb_flush(FConnection);
}

void TX11Window::Show()
{
    xcb_map_window(FConnection, FWindow);
    xcb_flush(FConnection);
    FNeedsPaint = true;
}

void TX11Window::Mapped()
{
    FMapped = true;
    FNeedsPaint = true;
    if (!FTakesFocus)
        return;
    // A new window, and a box the user must answer, take the keyboard (the box from the window
    // it stands over): a window manager is asked (_NET_ACTIVE_WINDOW), and where there is none,
    // nothing else gives it.
    FTakesFocus = false;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(FConnection, FWindow, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_PARENT, FWindow, XCB_CURRENT_TIME);
    xcb_client_message_event_t activate{};
    activate.response_type = XCB_CLIENT_MESSAGE;
    activate.format = 32;
    activate.window = FWindow;
    activate.type = FDisplay.Atom(TAtom::_NET_ACTIVE_WINDOW);
    activate.data.data32[0] = 1;  // from an application
    xcb_send_event(FConnection, 0, FDisplay.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&activate));
    xcb_flush(FConnection);
}

void TX11Window::Resized(int width, int height)
{
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    FNeedsPaint = true;
}

void TX11Window::Rescale(float scale)
{
    if (scale == FScale)
        return;
    FScale = scale;
    FWidth = DevicePixels(FDipWidth, scale);
    FHeight = DevicePixels(FDipHeight, scale);
    SetSizeHints();
    const std::uint32_t size[] = {static_cast<std::uint32_t>(FWidth), static_cast<std::uint32_t>(FHeight)};
    xcb_configure_window(FConnection, FWindow, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    FNeedsPaint = true;
}

void TX11Window::DiscardPendingInput()
{
    if (Discard)
        Discard();
}

bool TX11Window::ScreenOrigin(int& x, int& y) const
{
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(FConnection,
                                        xcb_translate_coordinates(FConnection, FWindow, FDisplay.Root(), 0, 0),
                                        nullptr),
        &std::free);
    if (!reply)
        return false;
    x = reply->dst_x;
    y = reply->dst_y;
    return true;
}

void TX11Window::OfferTo(TAtspiBridge& bridge)
{
    FAtspi = &bridge;
    bridge.AddWindow(*this, FFocused);
}

void TX11Window::FreeSegment()
{
    if (FShared == nullptr)
        return;
    xcb_shm_detach(FConnection, FSegment);
    munmap(FShared, FSharedSize);
    FShared = nullptr;
    FSharedSize = 0;
}

void TX11Window::PaintAndPresent()
{
    FNeedsPaint = false;
    const TX11PixelFormat& format = FDisplay.Format();
    // Rows padded to 32 bits, as the server lays out an image.
    const int stride = (FWidth * (format.BitsPerPixel / 8) + 3) / 4 * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(FHeight);
    // The memory the server reads: a shared segment (MIT-SHM 1.2 takes a memfd), made again for a
    // new size; without one, memory of our own.
    if (FDisplay.UsesShm() && FSharedSize != size) {
        FreeSegment();
        const int fd = memfd_create("tarrowby-window", MFD_CLOEXEC);
        void* memory = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0
                           ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        if (memory != MAP_FAILED) {
            FSegment = xcb_generate_id(FConnection);
            // The descriptor is the server's once sent; it is closed here after.
            std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
                xcb_request_check(FConnection, xcb_shm_attach_fd_checked(FConnection, FSegment, fd, 0)), &std::free);
            if (error) {
                munmap(memory, size);
                FDisplay.GiveUpShm();
            } else {
                FShared = static_cast<std::uint8_t*>(memory);
                FSharedSize = size;
            }
        } else {
            FDisplay.GiveUpShm();
        }
        if (fd >= 0)
            close(fd);
        FDisplay.CheckConnection();
    }
    std::uint8_t* pixels = FShared;
    if (pixels == nullptr) {
        FLocal.resize(size);
        pixels = FLocal.data();
    }
    const float dipWidth = static_cast<float>(FWidth) / FScale;
    const float dipHeight = static_cast<float>(FHeight) / FScale;
    if (format.Direct()) {
        FTarget.reset();
        const auto target = FRenderer.CreateRenderTarget(
            TBorrowedPixels{reinterpret_cast<std::uint32_t*>(pixels), FWidth, FHeight, stride}, FScale);
        FEvents.Paint(target->Canvas(), dipWidth, dipHeight);
        (void)target->Pixels();  // finishes the drawing before the memory is shown
    } else {
        if (!FTarget || FTarget->Width() != FWidth || FTarget->Height() != FHeight || FTarget->Scale() != FScale)
            FTarget = FRenderer.CreateRenderTarget(FWidth, FHeight, FScale);
        FEvents.Paint(FTarget->Canvas(), dipWidth, dipHeight);
        PackPixels(FTarget->Pixels(), FTarget->Pitch(), FWidth, FHeight, format.RedMask, format.GreenMask,
                   format.BlueMask, format.BitsPerPixel, format.MsbFirst, pixels, stride);
    }
    PutPixels(pixels, stride);
}

void TX11Window::PutPixels(const std::uint8_t* pixels, int stride)
{
    const auto width = static_cast<std::uint16_t>(FWidth);
    if (FShared != nullptr) {
        // The segment is not drawn into again until the server says it has read it.
        xcb_shm_put_image(FConnection, FWindow, FGc, width, static_cast<std::uint16_t>(FHeight), 0, 0, width,
                          static_cast<std::uint16_t>(FHeight), 0, 0, FDisplay.Depth(), XCB_IMAGE_FORMAT_Z_PIXMAP, 1,
                          FSegment, 0);
        FAwaitingCompletion = true;
    } else {
        // In bands of whole rows, each within the largest request the server takes (the request's
        // own 24 bytes besides).
        constexpr std::size_t HEADER = 24;
        const std::size_t limit = FDisplay.MaxRequestBytes();
        const int rows = static_cast<int>(std::max<std::size_t>(1, (limit - HEADER) / static_cast<std::size_t>(stride)));
        for (int y = 0; y < FHeight; y += rows) {
            const int band = std::min(rows, FHeight - y);
            xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FWindow, FGc, width, static_cast<std::uint16_t>(band),
                          0, static_cast<std::int16_t>(y), 0, FDisplay.Depth(),
                          static_cast<std::uint32_t>(band) * static_cast<std::uint32_t>(stride),
                          pixels + static_cast<std::ptrdiff_t>(y) * stride);
        }
    }
    xcb_flush(FConnection);
}

} // namespace Fw
