#pragma once

#include "backends/atspi/AtspiBridge.h"
#include "backends/x11/X11Display.h"
#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Fw {

// One top-level X window of the program, as a well-behaved client: named (WM_NAME, _NET_WM_NAME,
// WM_CLASS), closed through WM_DELETE_WINDOW, pinged (_NET_WM_PING), owned by its process
// (_NET_WM_PID, WM_CLIENT_MACHINE), with the program's icon and its minimum size; a dialog is
// transient for its owner, modal to it and centred over it. It paints with the renderer into a
// MIT-SHM segment, or sends its pixels in requests of the server's largest size where there is
// no shared memory.
class TX11Window : public IWindowHost, public IAtspiWindow {
public:
    // Raises EPlatformError where the screen cannot show the window's pixels.
    TX11Window(const TWindowParams& params, IWindowEvents& events, TX11Display& display, IRenderer& renderer,
               const TX11Window* owner, bool ownerFocused);
    ~TX11Window() override;
    TX11Window(const TX11Window&) = delete;
    TX11Window& operator=(const TX11Window&) = delete;

    void SetCaption(const std::string& caption) override;
    void Invalidate() override { FNeedsPaint = true; }
    void Show() override;
    void DiscardPendingInput() override;
    [[nodiscard]] float Scale() const override { return FScale; }
    [[nodiscard]] IWindowEvents& Events() override { return FEvents; }
    [[nodiscard]] bool ScreenOrigin(int& x, int& y) const override;

    [[nodiscard]] xcb_window_t Id() const { return FWindow; }
    [[nodiscard]] bool NeedsPaint() const { return FNeedsPaint && FMapped && !FAwaitingCompletion; }
    // Paints the client area at device resolution and puts it on the screen.
    void PaintAndPresent();

    // What the backend's loop learnt of the window.
    void Mapped();
    void Unmapped() { FMapped = false; }
    void Resized(int width, int height);
    void ShmCompleted() { FAwaitingCompletion = false; }
    // The user's scale changed: the window keeps its size in device-independent pixels.
    void Rescale(float scale);
    // The window's record of the desktop's keyboard focus (TLinuxSession::Activation keeps it).
    bool& Focused() { return FFocused; }
    [[nodiscard]] bool HasFocus() const { return FFocused; }
    void OfferTo(TAtspiBridge& bridge);
    // The backend's hook for input dropped unread (keys go to the screen reader first).
    std::function<void()> Discard;
    // The backend's hook for the window's end, with its id.
    std::function<void(xcb_window_t)> Gone;

private:
    void SetSizeHints();
    void FreeSegment();
    void PutPixels(const std::uint8_t* pixels, int stride);

    TX11Display& FDisplay;
    IWindowEvents& FEvents;
    IRenderer& FRenderer;
    xcb_connection_t* FConnection;
    xcb_window_t FWindow = 0;
    xcb_gcontext_t FGc = 0;
    int FDipWidth = 0;   // the form's size
    int FDipHeight = 0;
    int FWidth = 0;      // the window's, in device pixels
    int FHeight = 0;
    float FScale = 1;
    bool FKeepsSize = false;
    bool FDialog = false;
    bool FTakesFocus = false;
    bool FMapped = false;
    bool FNeedsPaint = false;
    bool FFocused = false;
    bool FAwaitingCompletion = false;
    // The pixels as the server takes them: a MIT-SHM segment, or memory of our own.
    std::uint32_t FSegment = 0;
    std::uint8_t* FShared = nullptr;
    std::size_t FSharedSize = 0;
    std::vector<std::uint8_t> FLocal;
    // Where the screen's pixels are not ours: the target painted into and then converted.
    std::unique_ptr<TRenderTarget> FTarget;
    TAtspiBridge* FAtspi = nullptr;
};

} // namespace Fw
