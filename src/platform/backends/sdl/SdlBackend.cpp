#include "backends/sdl/SdlBackend.h"

#include "backends/sdl/BoxProcess.h"
#include "backends/sdl/SdlInput.h"
#include "backends/sdl/SdlWindow.h"
#include "backends/sdl/XConnection.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace Fw {

namespace {

// Why no display could be opened, naming the one that was asked for.
std::string NoDisplayMessage(std::string_view driver)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string why;
    if (display != nullptr && *display != '\0')
        why = "No display: cannot open the X display \"" + std::string(display) + "\" (DISPLAY): no X server answers there, or it refused the connection.";
    else if (wayland != nullptr && *wayland != '\0')
        why = "No display: cannot open the Wayland display \"" + std::string(wayland) + "\" (WAYLAND_DISPLAY), and DISPLAY is not set.";
    else
        why = "No display: neither DISPLAY nor WAYLAND_DISPLAY is set.";
    if (!driver.empty())
        why += " (SDL could only start its \"" + std::string(driver) + "\" video driver, which shows nothing.)";
    return why + " Run the program on an X11 or Wayland desktop.";
}

class TSdlBackend : public IBackend {
public:
    explicit TSdlBackend(std::unique_ptr<IRenderer> renderer) : FRenderer(std::move(renderer))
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
            throw EPlatformError(NoDisplayMessage("") + " (" + SDL_GetError() + ")");
        // SDL falls back to drivers that show nothing; a window nobody can see would run forever.
        const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (driver != "x11" && driver != "wayland") {
            SDL_Quit();
            throw EPlatformError(NoDisplayMessage(driver));
        }
        if (driver == "x11")
            WatchForDestroyedWindows();
    }
    ~TSdlBackend() override
    {
        FAtspi.reset();
        SDL_Quit();
    }
    TSdlBackend(const TSdlBackend&) = delete;
    TSdlBackend& operator=(const TSdlBackend&) = delete;
    [[nodiscard]] const ITextMeasurer& TextMeasurer() const override { return *FRenderer; }

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override
    {
        // Checked here rather than when the display opens, so that the message box can show why.
        FRenderer->Start();
        auto window = std::make_unique<TSdlWindow>(params, events, FWindows, *FRenderer);
        RequireDirectColourScreen(window->Handle());
        TrackWindow(window->Handle());
        if (FAtspi)
            window->OfferTo(*FAtspi);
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
                if (window->NeedsPaint()) {
                    window->PaintAndPresent();
                    window->Events().Presented();
                }
            if (!FAtspi && !FWindows.empty())
                StartAccessibility();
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
    // Assistive technology is looked for once the first frame is on the screen, so that start-up
    // waits for no bus.
    void StartAccessibility()
    {
        FAtspiEvent = SDL_RegisterEvents(1);
        if (FAtspiEvent == static_cast<Uint32>(-1))
            FAtspiEvent = 0;
        const Uint32 type = FAtspiEvent;
        FAtspi = std::make_unique<TAtspiBridge>(ProgramName(), [type] {
            SDL_Event wake{};
            wake.type = type;
            SDL_PushEvent(&wake);
        });
        for (auto& [id, window] : FWindows)
            window->OfferTo(*FAtspi);
    }

    bool AnyNeedsPaint() const
    {
        for (const auto& [id, window] : FWindows)
            if (window->NeedsPaint())
                return true;
        return false;
    }

    TSdlWindow* WindowOf(std::uint32_t id) const
    {
        const auto it = FWindows.find(id);
        return it == FWindows.end() ? nullptr : it->second;
    }

    void Dispatch(const SDL_Event& event)
    {
        if (FAtspi && event.type == FAtspiEvent && FAtspiEvent != 0) {
            FAtspi->Process();
            return;
        }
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
                                             ShiftFromSdl(static_cast<Uint16>(SDL_GetModState()))});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (TSdlWindow* window = WindowOf(event.button.windowID))
                window->Events().MouseEvent({event.type == SDL_MOUSEBUTTONDOWN ? TMouseEvent::TKind::Down
                                                                               : TMouseEvent::TKind::Up,
                                             ButtonFromSdl(event.button.button), window->ToDip(event.button.x),
                                             window->ToDip(event.button.y),
                                             ShiftFromSdl(static_cast<Uint16>(SDL_GetModState()))});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (TSdlWindow* window = WindowOf(event.key.windowID))
                DeliverKey(*window, event.key);
            break;
        default:
            break;
        }
    }

    // A key goes to a screen reader that listens for keys first; the window has it if the screen
    // reader lets it go. Releases go to the screen reader alone.
    void DeliverKey(TSdlWindow& window, const SDL_KeyboardEvent& key)
    {
        std::optional<TKeyEvent> event;
        if (key.type == SDL_KEYDOWN)
            event = TKeyEvent{KeyFromSdl(key.keysym.sym), ShiftFromSdl(key.keysym.mod), key.repeat != 0};
        if (FAtspi && FAtspi->WantsKeys() && FAtspi->OfferKey(window, AtspiKeyOf(key), event))
            return;
        if (event)
            window.Events().KeyDown(*event);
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
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (FAtspi)
                FAtspi->WindowActivated(window, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            window.Events().FocusLost();
            if (FAtspi)
                FAtspi->WindowActivated(window, false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            window.Events().CloseRequest();
            break;
        default:
            break;
        }
    }

    std::unique_ptr<IRenderer> FRenderer;
    TWindowTable FWindows;
    bool FTerminated = false;
    std::unique_ptr<TAtspiBridge> FAtspi;
    Uint32 FAtspiEvent = 0;
};

} // namespace

std::unique_ptr<IBackend> CreateSdlBackend(std::unique_ptr<IRenderer> renderer)
{
    return std::make_unique<TSdlBackend>(std::move(renderer));
}

} // namespace Fw
