#include "backends/PlatformBackend.h"
#include "backends/Renderer.h"
#include "backends/cairo/CairoCanvas.h"
#include "backends/cairo/Fonts.h"
#include "backends/sdl/BoxProcess.h"
#include "backends/sdl/XConnection.h"

#include "core/Exceptions.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace Fw {

namespace {

struct TWindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

TShiftState ShiftFrom(Uint16 mod)
{
    TShiftState shift = 0;
    if (mod & KMOD_SHIFT) shift |= ssShift;
    if (mod & KMOD_CTRL) shift |= ssCtrl;
    if (mod & KMOD_ALT) shift |= ssAlt;
    if (mod & KMOD_GUI) shift |= ssMeta;
    return shift;
}

TKey KeyFrom(SDL_Keycode code)
{
    switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return TKey::Return;
    case SDLK_SPACE: return TKey::Space;
    case SDLK_TAB: return TKey::Tab;
    case SDLK_ESCAPE: return TKey::Escape;
    default: return TKey::Other;
    }
}

TMouseButton ButtonFrom(Uint8 button)
{
    return button == SDL_BUTTON_RIGHT ? TMouseButton::Right
         : button == SDL_BUTTON_MIDDLE ? TMouseButton::Middle : TMouseButton::Left;
}

XErrorHandler DefaultXErrorHandler = nullptr;

// SDL sends X events to windows that may be gone by the time the server gets them: the event
// that wakes its own wait goes to the waiting window over a second connection, and closing the
// window destroys it, perhaps first; replies go to a peer's window that may have closed. The
// server then answers BadWindow, and Xlib's default handler would end the program (with exit
// code 1, as it shuts down). Such an error is harmless and ignored; every other error goes on
// to Xlib's default handler.
int IgnoreEventsToVanishedWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    // A window of ours that is gone, destroyed by another client or by us at shutdown.
    if (IsErrorOnOwnWindow(error->error_code, error->resourceid))
        return 0;
    return DefaultXErrorHandler(display, error);
}

// Installs the handler above before SDL opens the display: SDL keeps the handler it finds then
// and puts it back before it closes its connections, which is when such an error is reported.
void InstallXErrorHandler()
{
    if (DefaultXErrorHandler != nullptr)
        return;
    XSetErrorHandler(nullptr);
    DefaultXErrorHandler = XSetErrorHandler(IgnoreEventsToVanishedWindows);
}

// Device pixels per device-independent pixel that the user set for the X server's screens: the
// Xft.dpi resource (what desktops set for a scaled screen) divided by 96; 1 where it is unset or
// unreadable. SDL's X11 driver reports no scale of its own.
float XftScale(Display* display)
{
    const char* resources = display != nullptr ? XResourceManagerString(display) : nullptr;
    if (resources == nullptr)
        return 1;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        dpi = std::strtod(value.addr, nullptr);
    XrmDestroyDatabase(database);
    // Far outside what any screen uses is a typing error, not a scale.
    return dpi >= 48 && dpi <= 960 ? static_cast<float>(dpi / 96) : 1.0f;
}

class TSdlWindow;
using TWindowTable = std::map<Uint32, TSdlWindow*>;

struct TRendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TTextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

// One SDL window; it is listed in the backend's table, for the loop to route events, while it
// lives. Its units: on X11 SDL measures windows and input in device pixels, so the window is made
// `scale` times the form's size; on Wayland SDL measures them in the compositor's logical units,
// which are device-independent pixels, and the drawable is the output's scale times larger.
class TSdlWindow : public IWindowHost {
public:
    TSdlWindow(const TWindowParams& params, IWindowEvents& events, TWindowTable& table)
        : FEvents(events), FTable(table)
    {
        FWindow.reset(SDL_CreateWindow(params.Caption.c_str(), params.Left, params.Top, params.ClientWidth,
                                       params.ClientHeight,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
        if (!FWindow)
            throw EPlatformError(std::string("Cannot create a window: ") + SDL_GetError());
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(FWindow.get(), &info) && info.subsystem == SDL_SYSWM_X11) {
            FUnitsPerDip = XftScale(info.info.x11.display);
            if (FUnitsPerDip != 1)
                SDL_SetWindowSize(FWindow.get(), static_cast<int>(std::lround(params.ClientWidth * FUnitsPerDip)),
                                  static_cast<int>(std::lround(params.ClientHeight * FUnitsPerDip)));
        }
        FTable[Id()] = this;
    }
    ~TSdlWindow() override { FTable.erase(Id()); }
    TSdlWindow(const TSdlWindow&) = delete;
    TSdlWindow& operator=(const TSdlWindow&) = delete;

    void SetCaption(const std::string& caption) override { SDL_SetWindowTitle(FWindow.get(), caption.c_str()); }
    void Invalidate() override { FNeedsPaint = true; }
    void Show() override
    {
        SDL_ShowWindow(FWindow.get());
        FNeedsPaint = true;
    }
    void DiscardPendingInput() override
    {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    }
    // Drawable pixels per window unit, times window units per device-independent pixel.
    [[nodiscard]] float Scale() const override
    {
        int units = 0, pixels = 0, unused = 0;
        SDL_GetWindowSize(FWindow.get(), &units, &unused);
        SDL_GetWindowSizeInPixels(FWindow.get(), &pixels, &unused);
        return (units > 0 && pixels > 0 ? static_cast<float>(pixels) / static_cast<float>(units) : 1.0f) * FUnitsPerDip;
    }

    [[nodiscard]] Uint32 Id() const { return SDL_GetWindowID(FWindow.get()); }
    [[nodiscard]] SDL_Window* Handle() const { return FWindow.get(); }
    [[nodiscard]] bool NeedsPaint() const { return FNeedsPaint; }
    [[nodiscard]] IWindowEvents& Events() { return FEvents; }
    // A position in window units, in device-independent pixels.
    [[nodiscard]] float ToDip(Sint32 units) const { return static_cast<float>(units) / FUnitsPerDip; }

    // Paints the client area at device resolution and presents it: straight into the window
    // surface where SDL gives one (X11), else into a streaming texture of an SDL renderer (Wayland,
    // which has no software window surface). Raises EPlatformError if neither can be had.
    void PaintAndPresent()
    {
        FNeedsPaint = false;
        if (!FRenderer) {
            if (SDL_Surface* surface = SDL_GetWindowSurface(FWindow.get())) {
                PaintInto(surface);
                SDL_UpdateWindowSurface(FWindow.get());
                return;
            }
            const std::string surfaceError = SDL_GetError();
            FRenderer.reset(SDL_CreateRenderer(FWindow.get(), -1, 0));
            if (!FRenderer)
                throw EPlatformError("Cannot draw the window: no window surface (" + surfaceError
                                     + ") and no renderer (" + SDL_GetError() + ")");
        }
        PaintIntoTexture();
    }

private:
    // Paints into `surface`: straight into its pixels where they are X8R8G8B8, else into a target
    // of our own that is then converted into the surface's format (16-bit screens and the like).
    void PaintInto(SDL_Surface* surface)
    {
        if (surface->w <= 0 || surface->h <= 0)
            return;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            throw EPlatformError(std::string("Cannot draw into the window surface: ") + SDL_GetError());
        struct TUnlock {
            SDL_Surface* Surface;
            ~TUnlock()
            {
                if (SDL_MUSTLOCK(Surface))
                    SDL_UnlockSurface(Surface);
            }
        } unlock{surface};
        PaintPixels(surface->format->format, surface->pixels, surface->w, surface->h, surface->pitch);
    }

    void PaintIntoTexture()
    {
        int width = 0, height = 0;
        if (SDL_GetRendererOutputSize(FRenderer.get(), &width, &height) != 0 || width <= 0 || height <= 0)
            return;
        if (!FTexture || width != FTextureWidth || height != FTextureHeight) {
            FTexture.reset(SDL_CreateTexture(FRenderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                             width, height));
            if (!FTexture)
                throw EPlatformError(std::string("Cannot make the window's picture: ") + SDL_GetError());
            FTextureWidth = width;
            FTextureHeight = height;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(FTexture.get(), nullptr, &pixels, &pitch) != 0)
            throw EPlatformError(std::string("Cannot draw the window's picture: ") + SDL_GetError());
        PaintPixels(SDL_PIXELFORMAT_RGB888, pixels, width, height, pitch);
        SDL_UnlockTexture(FTexture.get());
        SDL_RenderCopy(FRenderer.get(), FTexture.get(), nullptr, nullptr);
        SDL_RenderPresent(FRenderer.get());
    }

    void PaintPixels(Uint32 format, void* pixels, int width, int height, int pitch)
    {
        const float scale = Scale();
        const float dipWidth = static_cast<float>(width) / scale;
        const float dipHeight = static_cast<float>(height) / scale;
        if (format == SDL_PIXELFORMAT_RGB888 && pitch % 4 == 0) {
            FTarget.reset();
            const auto target = CreateCairoRenderTarget(static_cast<std::uint32_t*>(pixels), width, height, pitch, scale);
            FEvents.Paint(target->Canvas(), dipWidth, dipHeight);
            (void)target->Pixels();  // finishes the drawing before the memory is shown
            return;
        }
        if (!FTarget || FTarget->Width() != width || FTarget->Height() != height || FTarget->Scale() != scale)
            FTarget = CreateRenderTarget(width, height, scale);
        FEvents.Paint(FTarget->Canvas(), dipWidth, dipHeight);
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, FTarget->Pixels(), FTarget->Pitch(), format, pixels,
                          pitch);
    }

    std::unique_ptr<SDL_Window, TWindowDeleter> FWindow;
    IWindowEvents& FEvents;
    TWindowTable& FTable;
    float FUnitsPerDip = 1;
    // Where the window surface's format is not ours: the target painted into and then converted.
    std::unique_ptr<TRenderTarget> FTarget;
    // Where there is no window surface: a renderer and a texture of the drawable's size.
    std::unique_ptr<SDL_Renderer, TRendererDeleter> FRenderer;
    std::unique_ptr<SDL_Texture, TTextureDeleter> FTexture;
    int FTextureWidth = 0;
    int FTextureHeight = 0;
    bool FNeedsPaint = false;
};

class TSdlBackend : public IBackend {
public:
    TSdlBackend()
    {
        // The program reads no text, only keys: the compose table that the X input method
        // parses at start (about a fifth of the start-up's work) would never be used.
        setenv("XCOMPOSEFILE", "/dev/null", 1);
        // Draw in software and present without loading an OpenGL stack.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        InstallXErrorHandler();
        InstallXIOErrorHandler();
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw EPlatformError(std::string("No display: cannot open a window (") + SDL_GetError()
                                 + "). Run the program on an X11 or Wayland desktop, or set DISPLAY.");
        // SDL falls back to drivers that show nothing; a window nobody can see would run forever.
        const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (driver != "x11" && driver != "wayland") {
            SDL_Quit();
            throw EPlatformError("No display: the only video driver available is \"" + std::string(driver)
                                 + "\", which shows nothing. Run the program on an X11 or Wayland desktop.");
        }
        if (driver == "x11")
            WatchForDestroyedWindows();
    }
    ~TSdlBackend() override { SDL_Quit(); }
    TSdlBackend(const TSdlBackend&) = delete;
    TSdlBackend& operator=(const TSdlBackend&) = delete;

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override
    {
        // Checked here rather than when the display opens, so that the message box can show why.
        InitFonts();
        auto window = std::make_unique<TSdlWindow>(params, events, FWindows);
        RequireDirectColourScreen(window->Handle());
        TrackWindow(window->Handle());
        return window;
    }

    void RunLoop() override
    {
        FTerminated = false;
        while (!FTerminated) {
            SDL_Event event;
            const bool painting = AnyNeedsPaint();
            if (painting ? SDL_PollEvent(&event) : SDL_WaitEvent(&event)) {
                Dispatch(event);
                continue;
            }
            // Waiting fails only when the display has gone; a loop that carried on would spin.
            if (!painting)
                throw EPlatformError(std::string("Lost the display: ") + SDL_GetError());
            for (auto& [id, window] : FWindows)
                if (window->NeedsPaint())
                    window->PaintAndPresent();
        }
    }

    void Terminate() override { FTerminated = true; }

    void ShowMessage(IWindowHost* owner, const std::string& title, const std::string& text) override
    {
        SDL_Window* parent = nullptr;
        if (auto* window = dynamic_cast<TSdlWindow*>(owner))
            parent = window->Handle();
        const SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                          0, "OK"};
        const SDL_MessageBoxData data{SDL_MESSAGEBOX_ERROR, parent, title.c_str(), text.c_str(), 1, &ok, nullptr};
        int pressed = 0;
        const TBoxProcessGuard guard;
        if (SDL_ShowMessageBox(&data, &pressed) != 0 && !guard.EndedBySignal())
            throw EPlatformError(std::string("Cannot show a message box: ") + SDL_GetError());
        // Input aimed at the window while the box was up belongs to nobody now.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
        for (auto& [id, window] : FWindows)
            window->Invalidate();
    }

private:
    bool AnyNeedsPaint() const
    {
        for (const auto& [id, window] : FWindows)
            if (window->NeedsPaint())
                return true;
        return false;
    }

    TSdlWindow* WindowOf(Uint32 id) const
    {
        const auto it = FWindows.find(id);
        return it == FWindows.end() ? nullptr : it->second;
    }

    void Dispatch(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            for (auto& [id, window] : FWindows)
                window->Events().CloseRequest();
            FTerminated = true;
            break;
        case SDL_WINDOWEVENT:
            if (TSdlWindow* window = WindowOf(event.window.windowID))
                DispatchWindowEvent(*window, event.window);
            break;
        case SDL_MOUSEMOTION:
            if (TSdlWindow* window = WindowOf(event.motion.windowID))
                window->Events().MouseEvent({TMouseEvent::TKind::Move, TMouseButton::Left,
                                             window->ToDip(event.motion.x), window->ToDip(event.motion.y),
                                             ShiftFrom(static_cast<Uint16>(SDL_GetModState()))});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (TSdlWindow* window = WindowOf(event.button.windowID))
                window->Events().MouseEvent({event.type == SDL_MOUSEBUTTONDOWN ? TMouseEvent::TKind::Down
                                                                               : TMouseEvent::TKind::Up,
                                             ButtonFrom(event.button.button), window->ToDip(event.button.x),
                                             window->ToDip(event.button.y),
                                             ShiftFrom(static_cast<Uint16>(SDL_GetModState()))});
            break;
        case SDL_KEYDOWN:
            if (TSdlWindow* window = WindowOf(event.key.windowID))
                window->Events().KeyDown({KeyFrom(event.key.keysym.sym), ShiftFrom(event.key.keysym.mod),
                                          event.key.repeat != 0});
            break;
        default:
            break;
        }
    }

    void DispatchWindowEvent(TSdlWindow& window, const SDL_WindowEvent& event)
    {
        switch (event.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            window.Invalidate();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            window.Events().MouseEvent({TMouseEvent::TKind::Leave, TMouseButton::Left, -1, -1, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            window.Events().FocusLost();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            window.Events().CloseRequest();
            break;
        default:
            break;
        }
    }

    TWindowTable FWindows;
    bool FTerminated = false;
};

} // namespace

std::unique_ptr<IBackend> CreatePlatformBackend()
{
    return std::make_unique<TSdlBackend>();
}

} // namespace Fw
