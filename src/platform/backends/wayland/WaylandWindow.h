#pragma once

#include "backends/atspi/AtspiBridge.h"
#include "backends/wayland/BufferPool.h"
#include "backends/wayland/FrameSchedule.h"
#include "backends/wayland/OutputScales.h"
#include "backends/wayland/WindowScale.h"
#include "backends/wayland/SeatFocus.h"
#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <cstdint>
#include <string>

struct wl_surface;
struct wl_output;
struct wl_callback;
struct wl_event_queue;
struct wp_viewport;
struct wp_fractional_scale_v1;
struct libdecor_frame;
struct libdecor_configuration;

namespace Fw {

class TWaylandConnection;

// One top-level window: a surface of our content, framed by libdecor. Its size is in the
// compositor's logical pixels, which are device-independent pixels; its pictures are drawn
// Scale() times larger, in buffers of their own that the compositor shows at that scale. When it
// draws is TFrameSchedule's to say, at what scale TWindowScale's; the listeners here only
// translate. It is never made smaller than its form by the user where the compositor lets the
// program say so (a minimum size); where a tiling compositor still gives less, the form keeps
// its place at the top left.
// Offered to assistive technology, it places its controls relative to its content: Wayland does
// not tell a client where its windows are.
class TWaylandWindow : public IWindowHost, public IAtspiWindow, public ISeatWindow {
public:
    // Raises EPlatformError if libdecor cannot frame the window.
    TWaylandWindow(const TWindowParams& params, IWindowEvents& events, TWaylandConnection& connection,
                   IRenderer& renderer);
    ~TWaylandWindow() override;
    TWaylandWindow(const TWaylandWindow&) = delete;
    TWaylandWindow& operator=(const TWaylandWindow&) = delete;

    void SetCaption(const std::string& caption) override;
    void Invalidate() override { FSchedule.Invalidate(); }
    void Show() override;
    void DiscardPendingInput() override;
    [[nodiscard]] float Scale() const override { return FScale.Scale(); }

    [[nodiscard]] IWindowEvents& Events() override { return FEvents; }
    [[nodiscard]] bool ScreenOrigin(int& x, int& y) const override;
    // From now until the window goes, `bridge` (which outlives it) offers it to assistive technology.
    void OfferTo(TAtspiBridge& bridge);
    // Whether a picture is due and may be drawn now.
    [[nodiscard]] bool ReadyToPaint() const { return FSchedule.ReadyToPaint(); }
    // Draws the client area into a free buffer at device resolution and hands it to the
    // compositor. Raises EPlatformError if no buffer can be had.
    void PaintAndCommit();
    // The close request that libdecor's close button (or the compositor) made, taken once.
    [[nodiscard]] bool TakeCloseRequest();
    // Commits the surface if a configure left libdecor's redrawn title bar waiting for it.
    void CommitIfDue();

    // What the seat delivers. KeyEvent is the one way a key reaches the window.
    void PointerEvent(const TMouseEvent& event) override { FEvents.MouseEvent(event); }
    void KeyEvent(const TKeyPress& key) override;
    void DiscardedKey(const TKeyPress& key) override;
    void KeyboardFocusChanged(bool focused) override;

    // Dispatches the configures read for the window (QueueConfigures). Returns the number of
    // events dispatched, or -1 on an error of the connection.
    int DispatchConfigures();
    // Whether configures read for the window wait on its queue.
    [[nodiscard]] bool ConfiguresQueued() const;

    // The compositor's and libdecor's events for this window.
    void Configure(libdecor_configuration* configuration);
    void RequestClose() { FCloseRequested = true; }
    void CommitContent();
    void Entered(wl_output* output);
    void Left(wl_output* output);
    // An output's scale changed or an output went.
    void OutputsChanged();
    void FrameShown();
    void ScalePreferred(std::uint32_t scale120);
    // The height of the lowest output the window is on, in logical pixels; that of the first
    // output while it is on none; 0 where the compositor has not said it.
    [[nodiscard]] float OutputHeight() const;
    // The same for the narrowest output's width.
    [[nodiscard]] float OutputWidth() const;

private:
    // The smallest of one side of the outputs the window is on, else that of the first output.
    [[nodiscard]] float SmallestOutputSide(float (TOutputScales::*side)(std::uint32_t) const,
                                           float (TOutputScales::*any)() const) const;
    // Moves libdecor's xdg_surface and xdg_toplevel onto a queue of the window's own, once.
    void QueueConfigures();
    // The largest content the compositor may give the window now (FrameSchedule.h).
    [[nodiscard]] TSize LargestContent() const;
    // Tells assistive technology, if it listens, that the window was activated or deactivated.
    void TellActivation(bool active);

    IWindowEvents& FEvents;
    TWaylandConnection& FConnection;
    IRenderer& FRenderer;
    TAtspiBridge* FAtspi = nullptr;
    wl_surface* FSurface = nullptr;
    libdecor_frame* FFrame = nullptr;
    wp_viewport* FViewport = nullptr;
    wp_fractional_scale_v1* FFractional = nullptr;
    wl_callback* FFrameCallback = nullptr;
    wl_event_queue* FConfigures = nullptr;
    TFrameSchedule FSchedule;
    TSize FOwnSize;  // the size the window asks for, in logical pixels
    TWindowScale FScale;
    TBufferPool FBuffers;
    bool FFloating = true;
    bool FMapped = false;
    bool FCloseRequested = false;
    bool FKeyboardFocus = false;
};

} // namespace Fw
