#pragma once

#include "backends/atspi/AtspiBridge.h"
#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <cstdint>
#include <map>
#include <memory>

// SDL's types as SDL.h declares them, so that this header needs no SDL.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace Fw {

class TSdlWindow;
// The backend's windows by SDL window id, for the loop to route events.
using TWindowTable = std::map<std::uint32_t, TSdlWindow*>;

// One SDL window; it is listed in the backend's table while it lives. Its units: on X11 SDL
// measures windows and input in device pixels, so the window is made `scale` times the form's
// size; on Wayland SDL measures them in the compositor's logical units, which are
// device-independent pixels, and the drawable is the output's scale times larger.
class TSdlWindow : public IWindowHost, public IAtspiWindow {
public:
    // Raises EPlatformError if SDL cannot make the window.
    TSdlWindow(const TWindowParams& params, IWindowEvents& events, TWindowTable& table, IRenderer& renderer);
    ~TSdlWindow() override;
    TSdlWindow(const TSdlWindow&) = delete;
    TSdlWindow& operator=(const TSdlWindow&) = delete;

    void SetCaption(const std::string& caption) override;
    void Invalidate() override { FNeedsPaint = true; }
    void Show() override;
    void DiscardPendingInput() override;
    // Drawable pixels per window unit, times window units per device-independent pixel.
    [[nodiscard]] float Scale() const override;

    [[nodiscard]] std::uint32_t Id() const;
    [[nodiscard]] SDL_Window* Handle() const { return FWindow.get(); }
    [[nodiscard]] bool NeedsPaint() const { return FNeedsPaint; }
    [[nodiscard]] IWindowEvents& Events() override { return FEvents; }
    // The client area's place on the screen, which SDL knows on X11 only.
    [[nodiscard]] bool ScreenOrigin(int& x, int& y) const override;
    // Offers the window to assistive technology through `bridge` until the window goes.
    void OfferTo(TAtspiBridge& bridge);
    // A position in window units, in device-independent pixels.
    [[nodiscard]] float ToDip(int units) const { return static_cast<float>(units) / FUnitsPerDip; }

    // Paints the client area at device resolution and presents it: straight into the window
    // surface where SDL gives one (X11), else into a streaming texture of an SDL renderer (Wayland,
    // which has no software window surface). Raises EPlatformError if neither can be had.
    void PaintAndPresent();

private:
    // Shows `icon` in the title bar and the task switcher; a window without one keeps the system's.
    void SetIcon(const TWindowIcon& icon);
    void PaintInto(SDL_Surface* surface);
    void PaintIntoTexture();
    void PaintPixels(std::uint32_t format, void* pixels, int width, int height, int pitch);

    struct TWindowDeleter {
        void operator()(SDL_Window* w) const;
    };
    struct TRendererDeleter {
        void operator()(SDL_Renderer* r) const;
    };
    struct TTextureDeleter {
        void operator()(SDL_Texture* t) const;
    };

    std::unique_ptr<SDL_Window, TWindowDeleter> FWindow;
    IWindowEvents& FEvents;
    TWindowTable& FTable;
    IRenderer& FRenderer;
    float FUnitsPerDip = 1;
    // Where the window surface's format is not ours: the target painted into and then converted.
    std::unique_ptr<TRenderTarget> FTarget;
    // Where there is no window surface: an SDL renderer and a texture of the drawable's size.
    std::unique_ptr<SDL_Renderer, TRendererDeleter> FSdlRenderer;
    std::unique_ptr<SDL_Texture, TTextureDeleter> FTexture;
    int FTextureWidth = 0;
    int FTextureHeight = 0;
    bool FNeedsPaint = false;
    bool FTakesFocus = false;  // a dialog over the window with the focus, or over none
    TAtspiBridge* FAtspi = nullptr;
};

} // namespace Fw
