#include "backends/sdl/SdlBackend.h"

#include "backends/sdl/SdlInput.h"
#include "backends/sdl/SdlWindow.h"
#include "backends/sdl/XConnection.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Fw {

namespace {

// Why no display could be opened, naming the one that was asked for.
std::string NoDisplayMessage(std::string_view driver)
{
    const char* display = std::getenv("DISPLAY");
    std::string why;
    if (display != nullptr && *display != '\0')
        why = "No display: cannot open the X display \"" + std::string(display) + "\" (DISPLAY): "
              + XOpenFailure() + ".";
    else
        why = "No display: DISPLAY is not set, and no Wayland compositor was found (WAYLAND_DISPLAY).";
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
        // This is the X11 half: SDL's other drivers (its Wayland one loads EGL and Mesa) are never
        // taken, whatever SDL_VIDEODRIVER says.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        InstallXErrorHandler();
        InstallXIOErrorHandler();
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw EPlatformError(NoDisplayMessage("") + " (" + SDL_GetError() + ")");
        // SDL falls back to drivers that show nothing; a window nobody can see would run forever.
        const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (driver != "x11") {
            SDL_Quit();
            throw EPlatformError(NoDisplayMessage(driver));
        }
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
        Loop([] { return false; });
    }

    // The framework's own box runs its loop from inside a handler that a dispatch called: SDL
    // allows waiting for events again within it.
    void RunLoopUntil(const std::function<bool()>& done) override { Loop(done); }

    void Terminate() override { FTerminated = true; }

    // X11 has no message box that assistive technology can read (SDL's is a window of X core fonts
    // in a process of its own): the framework shows its own, as on Wayland.
    [[nodiscard]] bool HasNativeMessageBox() const override { return false; }

    float WorkAreaHeight(const IWindowHost* near) const override
    {
        const auto* window = dynamic_cast<const TSdlWindow*>(near);
        const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window->Handle()) : 0;
        SDL_Rect area{};
        if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.h <= 0)
            return 0;
        // SDL measures X11 screens in device pixels; windows on them are drawn at Xft.dpi's scale.
        return static_cast<float>(area.h) / (window != nullptr ? window->Scale() : XftScaleOfDisplay());
    }

    float WorkAreaWidth(const IWindowHost* near) const override
    {
        const auto* window = dynamic_cast<const TSdlWindow*>(near);
        const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window->Handle()) : 0;
        SDL_Rect area{};
        if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0)
            return 0;
        return static_cast<float>(area.w) / (window != nullptr ? window->Scale() : XftScaleOfDisplay());
    }

private:
    // Processes events until `done` or Terminate.
    void Loop(const std::function<bool()>& done)
    {
        while (!FTerminated && !done()) {
            SDL_Event event;
            const bool painting = AnyNeedsPaint();
            if (painting ? SDL_PollEvent(&event) : SDL_WaitEvent(&event)) {
                Dispatch(event);
                continue;
            }
            // Waiting fails only when the display has gone; a loop that carried on would spin.
            if (!painting)
                throw EPlatformError(std::string("Lost the display: ") + SDL_GetError());
            PaintPending();
            if (!FAtspi && !FWindows.empty())
                StartAccessibility();
        }
    }

    // Paints the windows that need it. A frame on the screen may report an error in a box of the
    // framework's own, whose window comes and goes meanwhile: each window is looked up again.
    void PaintPending()
    {
        std::vector<std::uint32_t> ids;
        for (const auto& [id, window] : FWindows)
            ids.push_back(id);
        for (const std::uint32_t id : ids)
            if (TSdlWindow* window = WindowOf(id); window != nullptr && window->NeedsPaint()) {
                window->PaintAndPresent();
                window->Events().Presented();
            }
    }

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
