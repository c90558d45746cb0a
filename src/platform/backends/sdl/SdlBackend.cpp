#include "backends/PlatformBackend.h"
#include "backends/Renderer.h"
#include "backends/cairo/Fonts.h"
#include "backends/sdl/BoxProcess.h"
#include "backends/sdl/XConnection.h"

#include "core/Exceptions.h"

#include <SDL.h>
#include <malloc.h>
#include <pthread.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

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

// Blocks of this many bytes or more are mapped from the system one by one.
constexpr int LARGE_BLOCK = 128 * 1024;
// Stack of the threads that libraries start.
constexpr std::size_t THREAD_STACK = 1024 * 1024;

class TSdlWindow;
using TWindowTable = std::map<Uint32, TSdlWindow*>;

// One SDL window; it is listed in the backend's table, for the loop to route events, while it lives.
class TSdlWindow : public IWindowHost {
public:
    TSdlWindow(const TWindowParams& params, IWindowEvents& events, TWindowTable& table)
        : FEvents(events), FTable(table)
    {
        FWindow.reset(SDL_CreateWindow(params.Caption.c_str(), params.Left, params.Top, params.ClientWidth,
                                       params.ClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE));
        if (!FWindow)
            throw EPlatformError(std::string("Cannot create a window: ") + SDL_GetError());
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

    [[nodiscard]] Uint32 Id() const { return SDL_GetWindowID(FWindow.get()); }
    [[nodiscard]] SDL_Window* Handle() const { return FWindow.get(); }
    [[nodiscard]] bool NeedsPaint() const { return FNeedsPaint; }
    [[nodiscard]] IWindowEvents& Events() { return FEvents; }

    // Paints the client area into the render target and presents it on the window surface.
    void PaintAndPresent()
    {
        FNeedsPaint = false;
        SDL_Surface* surface = SDL_GetWindowSurface(FWindow.get());
        if (surface == nullptr)
            throw EPlatformError(std::string("Cannot make the window's surface: ") + SDL_GetError());
        if (surface->w <= 0 || surface->h <= 0)
            return;
        if (!FTarget || FTarget->Width() != surface->w || FTarget->Height() != surface->h)
            FTarget = CreateRenderTarget(surface->w, surface->h);
        FEvents.Paint(FTarget->Canvas(), surface->w, surface->h);
        const std::uint32_t* pixels = FTarget->Pixels();
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return;
        SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, pixels, FTarget->Pitch(),
                          surface->format->format, surface->pixels, surface->pitch);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(FWindow.get());
    }

private:
    std::unique_ptr<SDL_Window, TWindowDeleter> FWindow;
    IWindowEvents& FEvents;
    TWindowTable& FTable;
    std::unique_ptr<TRenderTarget> FTarget;
    bool FNeedsPaint = false;
};

class TSdlBackend : public IBackend {
public:
    TSdlBackend()
    {
        // Draw in software and present without loading an OpenGL stack.
        // Frames and bitmaps are large blocks that come and go with the window's size. Keeping
        // every such block out of the heap returns its memory when it is freed; with the C
        // library's adaptive threshold a resize could leave megabytes resident for good.
        mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
        mallopt(M_TRIM_THRESHOLD, LARGE_BLOCK);
        // Threads share the one heap: each further heap would reserve 64 MB of address space,
        // and under a limit on it a library's thread (Pango's font loading) would fail and crash.
        mallopt(M_ARENA_MAX, 1);
        // Threads that the libraries start get 1 MB of stack instead of the main thread's 8 MB.
        // GLib ends the program when it cannot start a thread, and under a limit on address
        // space 8 MB is often what it cannot get. None of these threads recurses deeply.
        pthread_attr_t threads;
        if (pthread_attr_init(&threads) == 0) {
            pthread_attr_setstacksize(&threads, THREAD_STACK);
            pthread_setattr_default_np(&threads);
            pthread_attr_destroy(&threads);
        }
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
                                             static_cast<float>(event.motion.x), static_cast<float>(event.motion.y),
                                             ShiftFrom(static_cast<Uint16>(SDL_GetModState()))});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (TSdlWindow* window = WindowOf(event.button.windowID))
                window->Events().MouseEvent({event.type == SDL_MOUSEBUTTONDOWN ? TMouseEvent::TKind::Down
                                                                               : TMouseEvent::TKind::Up,
                                             ButtonFrom(event.button.button), static_cast<float>(event.button.x),
                                             static_cast<float>(event.button.y),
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
