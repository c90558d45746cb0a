#pragma once

#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Fw {

class THeadlessBackend;

// A window with no display: it paints into a render target of its backend's renderer when asked,
// takes input that a test hands it, and records what the framework does to it.
class THeadlessWindow : public IWindowHost {
public:
    THeadlessWindow(const TWindowParams& params, IWindowEvents& events, IRenderer& renderer, float scale = 1);
    ~THeadlessWindow() override;
    THeadlessWindow(const THeadlessWindow&) = delete;
    THeadlessWindow& operator=(const THeadlessWindow&) = delete;

    void SetCaption(const std::string& caption) override { Caption = caption; }
    void Invalidate() override { ++Invalidations; NeedsPaint = true; }
    void Show() override { Shown = true; NeedsPaint = true; }
    void DiscardPendingInput() override { ++InputDiscards; }
    [[nodiscard]] float Scale() const override { return FScale; }
    [[nodiscard]] TContrastPalette ContrastPalette() const override { return Contrast; }

    // Paints the whole client area now, presents it, and returns what it shows: round(size * scale) device pixels.
    TRenderTarget& PaintNow();
    // Changes the client size (device-independent pixels), as a user resizing the window would.
    void Resize(int width, int height);

    // Input as the window system would deliver it, in client coordinates (device-independent pixels).
    void MouseMove(float x, float y);
    void Click(float x, float y, TShiftState shift = 0);
    void Key(TKey key, TShiftState shift = 0);

    [[nodiscard]] IWindowEvents& Events() { return FEvents; }

    std::string Caption;
    IWindowHost* Owner;  // the window it stands over, from its parameters
    bool Dialog;
    int ClientWidth;  // device-independent pixels
    int ClientHeight;
    bool Shown = false;
    bool NeedsPaint = false;
    int Invalidations = 0;
    int InputDiscards = 0;
    int Paints = 0;
    // What the window reports as the system's high-contrast colours; none unless a test sets them.
    TContrastPalette Contrast;

private:
    friend class THeadlessBackend;

    IWindowEvents& FEvents;
    IRenderer& FRenderer;
    float FScale;
    std::unique_ptr<TRenderTarget> FTarget;
    THeadlessBackend* FBackend = nullptr;  // the backend that made it, told when it goes
};

// The backend for tests: windows without a display, message boxes recorded instead of shown (or,
// with NativeMessageBox false, left to the framework's own window), and a message loop that
// paints what needs painting and returns. Its windows paint through `renderer`, which it owns
// (HeadlessPlatform.h pairs it with the running system's).
class THeadlessBackend : public IBackend {
public:
    explicit THeadlessBackend(std::unique_ptr<IRenderer> renderer) : FRenderer(std::move(renderer)) {}

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override;
    void RunLoop() override;
    void Terminate() override { Terminated = true; }
    void ShowMessage(IWindowHost* owner, const std::string& title, const std::string& text) override;
    [[nodiscard]] bool HasNativeMessageBox() const override { return NativeMessageBox; }
    [[nodiscard]] float WorkAreaHeight(const IWindowHost*) const override { return WorkHeight; }
    [[nodiscard]] float WorkAreaWidth(const IWindowHost*) const override { return WorkWidth; }
    [[nodiscard]] const ITextMeasurer& TextMeasurer() const override { return *FRenderer; }
    // Paints what needs painting, then takes the user's next step from UserSteps, until `done`
    // or Terminate. A loop that is not done when the steps run out would wait for ever: it
    // raises EPlatformError instead.
    void RunLoopUntil(const std::function<bool()>& done) override;

    // The most recently created window that is still there (nullptr if none); windows are owned
    // by their forms.
    [[nodiscard]] THeadlessWindow* LastWindow() const { return FWindows.empty() ? nullptr : FWindows.back(); }
    [[nodiscard]] const std::vector<THeadlessWindow*>& Windows() const { return FWindows; }

    // The scale of the screen that windows made from now on show on, and the width and height that
    // windows may take on it, in device-independent pixels (0: not known).
    float Scale = 1;
    float WorkWidth = 0;
    float WorkHeight = 0;

    struct TMessage {
        IWindowHost* Owner;
        std::string Title;
        std::string Text;
    };
    std::vector<TMessage> Messages;
    // When set, message boxes cannot be shown: ShowMessage raises EPlatformError with this text.
    std::string MessageFailure;
    // Whether the backend acts as a system with a message box of its own; false as on Wayland.
    bool NativeMessageBox = true;
    // What the user does while a nested loop runs, one step a turn (a click, a key on a window).
    std::deque<std::function<void()>> UserSteps;
    // Nested loops run so far.
    int NestedLoops = 0;
    bool Terminated = false;

    [[nodiscard]] IRenderer& Renderer() const { return *FRenderer; }

private:
    friend class THeadlessWindow;
    void PaintPending();

    std::unique_ptr<IRenderer> FRenderer;
    std::vector<THeadlessWindow*> FWindows;  // in the order they were made
};

} // namespace Fw
