#pragma once

// The platform half of the seam between the portable framework and a window system: windows that
// deliver input (backends/Input.h) and paint onto a canvas, the message loop with its waiting
// and discarding of input, and message boxes. The renderer half is backends/Renderer.h.

#include "seam/Accessibility.h"
#include "seam/Input.h"
#include "gfx/Canvas.h"
#include "gfx/TextMetrics.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Fw {

// Everything on this side of the seam is in device-independent pixels (1/96 inch): a window has
// one scale, the device pixels per device-independent pixel that the system sets for its screen.
// The platform half converts sizes and input; the canvas it paints on draws at device resolution.

// The dots per inch of a device-independent pixel: a screen's DPI divided by it is its scale.
constexpr unsigned DIP_DPI = 96;

// What a window reports to the framework. Every call comes on the UI thread from the backend's
// message loop.
class IWindowEvents {
public:
    virtual ~IWindowEvents() = default;
    // Paints the whole client area, `width` x `height` device-independent pixels.
    virtual void Paint(TCanvas& canvas, float width, float height) = 0;
    // The frame that the last Paint drew is on the screen now: the place to report what went
    // wrong while it was drawn, so that a message box stands over a window that shows itself.
    virtual void Presented() {}
    // No picture of the window could be made (the memory for it cannot be had, say): reported
    // as a paint whose controls failed is, once for a streak of failures, over the window as it
    // last showed.
    virtual void PaintFailed(std::exception_ptr error) { (void)error; }
    virtual void MouseEvent(const TMouseEvent& event) = 0;
    virtual void KeyDown(const TKeyEvent& event) = 0;
    virtual void FocusLost() = 0;
    // The user asked to close the window (title bar, system menu, Alt+F4, window manager).
    virtual void CloseRequest() = 0;
    // The window's controls for assistive technology; nullptr where the window has none to show.
    // The platform half attaches its sink to the tree while assistive technology listens.
    [[nodiscard]] virtual IAccessibleTree* AccessibleTree() { return nullptr; }
};

// The colours the user chose for every program while the system's high contrast is on (Windows'
// high-contrast themes): a window shows them in place of its style's, for its background, its
// controls and their text, and leaves pictures as they are. Active is false while high contrast
// is off, or on systems that have no such setting; the colours are then not to be used.
struct TContrastPalette {
    bool Active = false;
    TAlphaColor Window = TAlphaColors::White;         // the window's background
    TAlphaColor WindowText = TAlphaColors::Black;     // text on it
    TAlphaColor ButtonFace = TAlphaColors::White;     // a button's face
    TAlphaColor ButtonText = TAlphaColors::Black;     // a button's caption and frame
    TAlphaColor Highlight = TAlphaColors::Black;      // a control under the pointer, held down or focused
    TAlphaColor HighlightText = TAlphaColors::White;  // text on Highlight

    friend constexpr bool operator==(const TContrastPalette&, const TContrastPalette&) = default;
};

// An icon image: Width x Height pixels, rows top to bottom, each a 32-bit word with straight
// (not premultiplied) alpha in bits 24-31, then red, green and blue. The pixels are borrowed and
// must outlive the window.
struct TWindowIcon {
    int Width = 0;
    int Height = 0;
    const std::uint32_t* Pixels = nullptr;
};

class IWindowHost;

struct TWindowParams {
    std::string Caption;
    int ClientWidth = 0;  // device-independent pixels; the client area is round(size * scale) device pixels
    int ClientHeight = 0;
    int Left = 0;
    int Top = 0;
    std::string ClassName;  // the form's class; names the window class on systems that have one
    // The program's icon, for systems that take it from the window (X11); ignored where it comes
    // from the executable (Windows).
    TWindowIcon Icon;
    // The window this one stands over, a host of the same backend (a message box's owner), or
    // nullptr for a window of its own. A window with an owner keeps its size.
    IWindowHost* Owner = nullptr;
    // A dialog (a message box): it keeps its size, stands centred over its owner (over the screen
    // where it has none) and modal to it, and takes the keyboard focus when it shows, where the
    // window system leaves that to the program.
    bool Dialog = false;
};

// One top-level window of a backend.
class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    // Marks the whole client area for repainting; the paint happens later in the message loop.
    virtual void Invalidate() = 0;
    virtual void Show() = 0;
    // Drops mouse and keyboard input that is queued for the window (made while a handler ran).
    virtual void DiscardPendingInput() = 0;
    // Device pixels per device-independent pixel on the window's screen (1, 1.25, 1.5, 2, ...).
    [[nodiscard]] virtual float Scale() const = 0;
    // The system's high-contrast colours as they are now. The window repaints itself when they
    // change.
    [[nodiscard]] virtual TContrastPalette ContrastPalette() const { return {}; }
};

// A window system: windows, the message loop and message boxes.
class IBackend {
public:
    virtual ~IBackend() = default;
    [[nodiscard]] virtual std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params,
                                                                    IWindowEvents& events) = 0;
    // Processes messages until Terminate is called.
    virtual void RunLoop() = 0;
    // Makes RunLoop return once the current message is handled.
    virtual void Terminate() = 0;
    // Shows `text` in a modal box of the system's own with one OK button, owned by `owner` if there
    // is one. Needed only where HasNativeMessageBox is true; the default shows nothing.
    virtual void ShowMessage(IWindowHost* owner, const std::string& title, const std::string& text)
    {
        (void)owner, (void)title, (void)text;
    }
    // Measures text as the canvases of this backend's windows draw it: its renderer's measurer,
    // valid as long as the backend.
    [[nodiscard]] virtual const ITextMeasurer& TextMeasurer() const = 0;

    // Whether ShowMessage shows a box of the system's own. A window system without one that every
    // user can read (Wayland has none; X11's is invisible to a screen reader) says false: the
    // framework then shows a window of its own in its place, over its owner, and runs
    // RunLoopUntil while it is up.
    [[nodiscard]] virtual bool HasNativeMessageBox() const { return true; }
    // The height of the part of the screen that windows may take (the work area, without the
    // desktop's panels, where the system says it; else the whole output) on the output that `near`
    // is on, or on the first output for nullptr, in device-independent pixels at that output's
    // scale; 0 where it is not known. The framework's own box grows no taller.
    [[nodiscard]] virtual float WorkAreaHeight(const IWindowHost* near) const
    {
        (void)near;
        return 0;
    }
    // The width of that work area, in the same pixels; 0 where it is not known. The framework's
    // own box grows no wider.
    [[nodiscard]] virtual float WorkAreaWidth(const IWindowHost* near) const
    {
        (void)near;
        return 0;
    }
    // A nested message loop: processes messages, painting and delivering input to every window,
    // until `done` returns true (asked before each wait) or Terminate is called. Called from
    // inside a handler of the outer loop, so it must allow a dispatch within a dispatch. Needed
    // only where HasNativeMessageBox is false; the default runs no loop and returns at once.
    virtual void RunLoopUntil(const std::function<bool()>& done) { (void)done; }
};

} // namespace Fw
