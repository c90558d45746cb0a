#pragma once

#include "backends/atspi/AtspiBridge.h"
#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct wl_surface;
struct wl_output;
struct wl_callback;
struct wp_viewport;
struct wp_fractional_scale_v1;
struct libdecor_frame;
struct libdecor_configuration;

namespace Fw {

class TWaylandConnection;
class TShmBuffer;

// One top-level window: a surface of our content, framed by libdecor. Its size is in the
// compositor's logical pixels, which are device-independent pixels; its pictures are drawn
// Scale() times larger, in buffers of their own that the compositor shows at that scale.
// A picture is drawn only when the window is configured, asked to repaint, and the compositor has
// shown the last one (its frame callback): nothing is drawn that would not be seen.
// Offered to assistive technology, it places its controls relative to its content: Wayland does
// not tell a client where its windows are.
class TWaylandWindow : public IWindowHost, public IAtspiWindow {
public:
    // Raises EPlatformError if libdecor cannot frame the window.
    TWaylandWindow(const TWindowParams& params, IWindowEvents& events, TWaylandConnection& connection,
                   IRenderer& renderer);
    ~TWaylandWindow() override;
    TWaylandWindow(const TWaylandWindow&) = delete;
    TWaylandWindow& operator=(const TWaylandWindow&) = delete;

    void SetCaption(const std::string& caption) override;
    void Invalidate() override { FNeedsPaint = true; }
    void Show() override;
    void DiscardPendingInput() override;
    // The fractional scale the compositor prefers where it says one, else the buffer scale: the
    // largest integer scale of the outputs the window is on.
    [[nodiscard]] float Scale() const override;

    [[nodiscard]] IWindowEvents& Events() override { return FEvents; }
    [[nodiscard]] bool ScreenOrigin(int& x, int& y) const override;
    // From now until the window goes, `bridge` (which outlives it) offers it to assistive technology.
    void OfferTo(TAtspiBridge& bridge);
    // Whether a picture is due and may be drawn now.
    [[nodiscard]] bool ReadyToPaint() const;
    // Draws the client area into a free buffer at device resolution and hands it to the
    // compositor. Raises EPlatformError if no buffer can be had.
    void PaintAndCommit();
    // The close request that libdecor's close button (or the compositor) made, taken once.
    [[nodiscard]] bool TakeCloseRequest();

    // The compositor's and libdecor's events for this window.
    void Configure(libdecor_configuration* configuration);
    void RequestClose() { FCloseRequested = true; }
    void CommitContent();
    // Commits the surface if a configure left libdecor's redrawn title bar waiting for it.
    void CommitIfDue();
    void Entered(wl_output* output);
    void Left(wl_output* output);
    void OutputGone(wl_output* output) { Left(output); }
    void FrameShown();
    // The window gained or lost the keyboard focus of the seat.
    void KeyboardFocus(bool focused);
    // A key press or release on the window: to a screen reader that listens for keys first, then
    // (`event`, a press's) to the window if the screen reader lets it go.
    void DeliverKey(const TAtspiKey& key, const std::optional<TKeyEvent>& event);
    void PreferredScale(std::uint32_t scale120);
    // Takes the scale of the outputs the window is on, and repaints if it changed.
    void UpdateScale();

private:
    [[nodiscard]] TShmBuffer* FreeBuffer(int width, int height);

    IWindowEvents& FEvents;
    TWaylandConnection& FConnection;
    IRenderer& FRenderer;
    TAtspiBridge* FAtspi = nullptr;
    wl_surface* FSurface = nullptr;
    libdecor_frame* FFrame = nullptr;
    wp_viewport* FViewport = nullptr;
    wp_fractional_scale_v1* FFractional = nullptr;
    wl_callback* FFrameCallback = nullptr;
    std::vector<std::unique_ptr<TShmBuffer>> FBuffers;
    std::set<wl_output*> FOutputs;
    int FWidth = 0;  // logical pixels
    int FHeight = 0;
    int FBufferScale = 1;
    std::uint32_t FScale120 = 0;  // the preferred fractional scale in 120ths, 0 if none was said
    bool FMapped = false;
    bool FConfigured = false;
    bool FNeedsPaint = false;
    bool FCloseRequested = false;
    bool FCommitDue = false;
    bool FKeyboardFocus = false;
};

} // namespace Fw
