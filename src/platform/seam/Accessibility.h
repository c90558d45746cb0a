#pragma once

// Accessibility as it crosses the seam: a window's controls described for assistive technology
// (screen readers and the like) in small types of our own, pulled on demand by the platform half
// that speaks the system's accessibility protocol, and the changes the framework pushes to it.

#include "gfx/TextMetrics.h"
#include "gfx/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Fw {

// What a node is, in the terms every accessibility protocol has. Alert is a window that tells of
// something and waits to be acknowledged (an error's box).
enum class TAccRole : std::uint8_t { Frame, PushButton, Label, Image, Alert };

enum TAccState : std::uint16_t {
    asFocusable = 1,
    asFocused = 2,
    asEnabled = 4,
    asVisible = 8,
    asPressed = 16,
    asBusy = 32,  // the window's handler is running: it answers nothing else until it ends
};
using TAccStates = std::uint16_t;  // a set of TAccState

// How a change of a node's text is announced: not at all, when the user is idle, or at once.
enum class TAccLiveSetting : std::uint8_t { Off, Polite, Assertive };

// A node of a window's tree: 0 is the window itself, its controls have ids of their own that stay
// the same while the window lives. ACC_NO_NODE stands for none.
using TAccNodeId = std::int32_t;
constexpr TAccNodeId ACC_ROOT = 0;
constexpr TAccNodeId ACC_NO_NODE = -1;

// A node as it is at the moment it is asked for; nothing of it is kept.
struct TAccNode {
    TAccRole Role = TAccRole::Frame;
    std::string Name;          // what is read out: the caption or the text, UTF-8
    std::string Description;   // more about it, read after the name where the user asks (a hint)
    std::string AutomationId;  // the component's name, stable across languages (btnStart)
    TRectF Bounds{};           // client coordinates, device-independent pixels
    TAccStates States = 0;
    TAccLiveSetting Live = TAccLiveSetting::Off;
    std::vector<std::string> Actions;  // by index; "click" for a button
    TAccNodeId Parent = ACC_NO_NODE;
};

// A change the platform half passes on to assistive technology.
struct TAccEvent {
    enum class TKind : std::uint8_t {
        NameChanged,   // Node's name changed from OldName
        FocusChanged,  // the keyboard focus moved to Node (ACC_NO_NODE: to no control)
        BusyChanged,   // the window (Node 0) started (On) or ended a handler
        Announcement,  // Text is to be read out now, with Live's urgency; Node is where it comes from
    } Kind = TKind::NameChanged;
    TAccNodeId Node = ACC_ROOT;
    std::string OldName{};
    bool On = false;
    std::string Text{};
    TAccLiveSetting Live = TAccLiveSetting::Off;
};

// Where a window's accessibility events go; attached by a platform half while assistive
// technology listens. Called on the UI thread, also while a handler runs; it must not raise.
class IAccessibleSink {
public:
    virtual ~IAccessibleSink() = default;
    virtual void Notify(const TAccEvent& event) = 0;
};

// A window's controls as assistive technology sees them. Every call comes on the UI thread.
class IAccessibleTree {
public:
    virtual ~IAccessibleTree() = default;
    // Fills `node` as it is now; false if there is no node `id`.
    [[nodiscard]] virtual bool Describe(TAccNodeId id, TAccNode& node) const = 0;
    // The children of `id` in reading order (top to bottom, then left to right).
    [[nodiscard]] virtual std::vector<TAccNodeId> Children(TAccNodeId id) const = 0;
    // The deepest node at `point` (client coordinates, device-independent pixels): a control, the
    // window where there is none, ACC_NO_NODE outside the window.
    [[nodiscard]] virtual TAccNodeId NodeAt(TPointF point) const = 0;
    // Where the characters of node `id`'s text (its name) stand as the window draws them, in client
    // coordinates (device-independent pixels); false where the node shows no text of its own.
    [[nodiscard]] virtual bool MeasureText(TAccNodeId id, TTextMetrics& metrics) const = 0;
    // The control with the keyboard focus, or ACC_NO_NODE.
    [[nodiscard]] virtual TAccNodeId FocusedNode() const = 0;
    // Moves the keyboard focus to `id`; false if it cannot take it.
    virtual bool RequestFocus(TAccNodeId id) = 0;
    // Queues action `index` of `id` and returns at once, so that the request can be answered
    // before a handler holds the UI thread for seconds; false if there is no such action. The
    // platform half calls RunRequestedActions once its answer is on its way.
    virtual bool RequestAction(TAccNodeId id, int index) = 0;
    virtual void RunRequestedActions() = 0;
    // Attaches the sink that changes go to (nullptr: none; the default).
    virtual void AttachSink(IAccessibleSink* sink) = 0;
};

} // namespace Fw
