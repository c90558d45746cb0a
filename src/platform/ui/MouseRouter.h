#pragma once

#include "gfx/Types.h"
#include "seam/Input.h"

#include <cstdint>

namespace Fw {

class TControl;

// What the mouse router needs of the window whose controls it serves.
class IMouseSite {
public:
    virtual ~IMouseSite() = default;
    // The topmost visible control that takes the mouse at `point` (client coordinates), or nullptr.
    [[nodiscard]] virtual TControl* ControlAt(TPointF point) const = 0;
    // The control under the mouse, drawn hot; nullptr for none.
    virtual void SetHovered(TControl* control) = 0;
    // Gives the keyboard focus to `control` where it can take it.
    virtual void SetFocused(TControl* control) = 0;
};

// Routes a window's mouse events to its controls, in their own coordinates. The first press of a
// button captures the control under it: until that button is released, every press and release
// goes to the captured control, which is hot only while the mouse is over it. Buttons pressed
// during a capture neither end nor move it, and those still held when it ends are released as
// outside, so that nothing stays pressed. Leaving the window leaves every control.
class TMouseRouter {
public:
    explicit TMouseRouter(IMouseSite& site) : FSite(site) {}

    void Route(const TMouseEvent& event);

    // The control that holds the capture, or nullptr.
    [[nodiscard]] TControl* Captured() const { return FCaptured; }

private:
    void Down(const TMouseEvent& event, TPointF point);
    void Up(const TMouseEvent& event, TPointF point);

    IMouseSite& FSite;
    // The control that the first press of a mouse button captured, that button, and the other
    // buttons pressed since and not yet released (a set of bits 1 << button).
    TControl* FCaptured = nullptr;
    TMouseButton FCaptureButton = TMouseButton::Left;
    std::uint8_t FCaptureOthers = 0;
};

} // namespace Fw
