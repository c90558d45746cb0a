#pragma once

#include "seam/Backend.h"
#include "seam/Renderer.h"

#include <memory>
#include <string>
#include <vector>

namespace Fw {

// A window with no display: it paints into a render target of its backend's renderer when asked,
// takes input that a test hands it, and records what the framework does to it.
class THeadlessWindow : public IWindowHost {
public:
    THeadlessWindow(const TWindowParams& params, IWindowEvents& events, IRenderer& renderer, float scale = 1);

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
    IWindowEvents& FEvents;
    IRenderer& FRenderer;
    float FScale;
    std::unique_ptr<TRenderTarget> FTarget;
};

// The backend for tests: windows without a display, message boxes recorded instead of shown, and
// a message loop that paints what needs painting and returns. Its windows paint through
// `renderer`, which it owns (HeadlessPlatform.h pairs it with the running system's).
class THeadlessBackend : public IBackend {
public:
    explicit THeadlessBackend(std::unique_ptr<IRenderer> renderer) : FRenderer(std::move(renderer)) {}

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override;
    void RunLoop() override;
    void Terminate() override { Terminated = true; }
    void ShowMessage(IWindowHost* owner, const std::string& title, const std::string& text) override;

    // The most recently created window (nullptr before the first); windows are owned by their forms.
    [[nodiscard]] THeadlessWindow* LastWindow() const { return FLastWindow; }

    // The scale of the screen that windows made from now on show on.
    float Scale = 1;

    struct TMessage {
        IWindowHost* Owner;
        std::string Title;
        std::string Text;
    };
    std::vector<TMessage> Messages;
    // When set, message boxes cannot be shown: ShowMessage raises EPlatformError with this text.
    std::string MessageFailure;
    bool Terminated = false;

    [[nodiscard]] IRenderer& Renderer() const { return *FRenderer; }

private:
    std::unique_ptr<IRenderer> FRenderer;
    THeadlessWindow* FLastWindow = nullptr;
};

} // namespace Fw
