/*
 * Turns window mouse events into calls on one control at a time. Route settles moves and leaving
 * itself and passes presses and releases to Down and Up, which share the capture: Down sets it, Up
 * clears it once the same button comes back. A press over no control captures nothing, so its
 * release only refreshes the hover.
 */
#include "ui/MouseRouter.h"

#include "ui/Control.h"

namespace Fw {

namespace {

std::uint8_t ButtonBit(TMouseButton button)
{
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(button));
}

// For a control at Left 100, a point at X 130 becomes 30; during a capture the result may be
// negative or past the control's size.
TPointF LocalTo(const TControl& control, TPointF point)
{
    return {point.X - control.Left(), point.Y - control.Top()};
}

} // namespace

void TMouseRouter::Route(const TMouseEvent& event)
{
    const TPointF point{event.X, event.Y};
    switch (event.Kind) {
    case TMouseEvent::TKind::Move:
        // ControlAt is not asked during a capture, so dragging across another control never makes
        // that one hot.
        FSite.SetHovered(FCaptured != nullptr ? (FCaptured->BoundsRect().Contains(point) ? FCaptured : nullptr)
                                              : FSite.ControlAt(point));
        break;
    case TMouseEvent::TKind::Down:
        Down(event, point);
        break;
    case TMouseEvent::TKind::Up:
        Up(event, point);
        break;
    case TMouseEvent::TKind::Leave:
        FSite.SetHovered(nullptr);
        break;
    }
}

void TMouseRouter::Down(const TMouseEvent& event, TPointF point)
{
    if (FCaptured != nullptr) {
        FCaptureOthers |= ButtonBit(event.Button);
        FCaptured->MouseDown(event.Button, LocalTo(*FCaptured, point));
    } else if (TControl* target = FSite.ControlAt(point)) {
        FSite.SetHovered(target);
        FSite.SetFocused(target);
        // Recorded before MouseDown runs, so that Captured() already names the target inside its
        // handler.
        FCaptured = target;
        FCaptureButton = event.Button;
        FCaptureOthers = 0;
        target->MouseDown(event.Button, LocalTo(*target, point));
    }
}

void TMouseRouter::Up(const TMouseEvent& event, TPointF point)
{
    if (TControl* captured = FCaptured) {
        const bool inside = captured->BoundsRect().Contains(point);
        if (event.Button != FCaptureButton) {
            FCaptureOthers &= static_cast<std::uint8_t>(~ButtonBit(event.Button));
            captured->MouseUp(event.Button, LocalTo(*captured, point), inside);
            return;
        }
        // Cleared before MouseUp, so the handler sees no capture; the local pointer serves the
        // remaining calls.
        FCaptured = nullptr;
        captured->MouseUp(event.Button, LocalTo(*captured, point), inside);
        // Buttons pressed meanwhile and still held: their own release will reach no control.
        for (const auto other : {TMouseButton::Left, TMouseButton::Right, TMouseButton::Middle})
            if ((FCaptureOthers & ButtonBit(other)) != 0)
                captured->MouseUp(other, LocalTo(*captured, point), false);
        FCaptureOthers = 0;
    }
    FSite.SetHovered(FSite.ControlAt(point));
}

} // namespace Fw
