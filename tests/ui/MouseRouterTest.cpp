// The routing of mouse events to controls, on two recording controls side by side: captures and
// chords of buttons, hover while captured, and the mouse leaving a control and the window.

#include "ui/Control.h"
#include "ui/MouseRouter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Fw::TMouseButton;
using Fw::TMouseEvent;
using Kind = TMouseEvent::TKind;

// A button that is neither Left nor Right is named "M", so the logs below use M for the middle
// button.
const char* NameOf(TMouseButton button)
{
    return button == TMouseButton::Left ? "L" : button == TMouseButton::Right ? "R" : "M";
}

// Notes every press and release it gets, as "A:L down" or "A:L up in" / "A:L up out".
class TRecordingControl : public Fw::TControl {
public:
    // Both controls write to one log held by reference, so it shows the order of events across the
    // controls as well as within each.
    TRecordingControl(std::string name, std::vector<std::string>& log, float left) : FName(std::move(name)), FLog(log)
    {
        SetBounds(left, 0, 10, 10);
    }
    std::string_view ClassName() const override { return "TRecordingControl"; }
    void PaintTo(Fw::TCanvas&) override {}
    void MouseDown(TMouseButton button, Fw::TPointF point) override
    {
        FLog.push_back(FName + ":" + NameOf(button) + " down");
        LastPress = point;
    }
    // The point is ignored here; what counts is `inside`, which is written down just as the router
    // passes it.
    void MouseUp(TMouseButton button, Fw::TPointF, bool inside) override
    {
        FLog.push_back(FName + ":" + NameOf(button) + (inside ? " up in" : " up out"));
    }

    // Starts outside the control's own area, so a press that never arrived can't pass for one at a
    // real point.
    Fw::TPointF LastPress{-1, -1};

private:
    std::string FName;
    std::vector<std::string>& FLog;
};

// Control A spans x 0 to 10, control B x 20 to 30, both y 0 to 10; the rest is empty.
struct TSite : Fw::IMouseSite {
    // Declared before A and B, which keep a reference to it, so it is constructed before them and
    // destroyed after them.
    std::vector<std::string> Log;
    TRecordingControl A{"A", Log, 0};
    TRecordingControl B{"B", Log, 20};
    Fw::TControl* Hovered = nullptr;
    Fw::TControl* Focused = nullptr;

    Fw::TControl* ControlAt(Fw::TPointF point) const override
    {
        // In a const method A and B are const, while the interface returns a plain pointer; hence
        // the cast on the way out. The two areas don't overlap, so the order of the search doesn't
        // matter.
        for (auto* control : {&A, &B})
            if (control->BoundsRect().Contains(point))
                return const_cast<TRecordingControl*>(control);
        return nullptr;
    }
    void SetHovered(Fw::TControl* control) override { Hovered = control; }
    void SetFocused(Fw::TControl* control) override { Focused = control; }
};

// The x of a point well within A (0 to 10), one well within B (20 to 30) and one beyond both.
constexpr float ON_A = 5, ON_B = 25, EMPTY = 50;

struct TStep {
    Kind What;
    float X;
    // Steps that name no button mean the left one; a Move or Leave step carries this value too.
    TMouseButton Button = TMouseButton::Left;
};

// Plays each list of steps through a fresh router and site, then compares the whole log, so a
// missing, extra or misplaced call fails the case.
TEST(MouseRouter, CapturesAndChords)
{
    using B = TMouseButton;
    struct Case {
        const char* name;
        std::vector<TStep> steps;
        std::vector<std::string> log;
        const char* hovered;  // "A", "B" or "" after the steps
    };
    // The button that begins a capture also ends it. In the chord with the middle button, the left
    // press captures A and the left release ends that capture, so the middle press is closed with
    // "up out" though the pointer never left A. When right is released before left in a chord
    // begun by left, the capture lasts and both releases come "up in".
    const std::vector<Case> cases = {
        {"a click", {{Kind::Down, ON_A}, {Kind::Up, ON_A}}, {"A:L down", "A:L up in"}, "A"},
        {"pressed on A, released on B: A's release, outside",
         {{Kind::Down, ON_A}, {Kind::Move, ON_B}, {Kind::Up, ON_B}}, {"A:L down", "A:L up out"}, "B"},
        {"pressed on nothing, released on A: nothing",
         {{Kind::Down, EMPTY}, {Kind::Move, ON_A}, {Kind::Up, ON_A}}, {}, "A"},
        {"chord: left down, right down, right up, left up",
         {{Kind::Down, ON_A}, {Kind::Down, ON_A, B::Right}, {Kind::Up, ON_A, B::Right}, {Kind::Up, ON_A}},
         {"A:L down", "A:R down", "A:R up in", "A:L up in"}, "A"},
        {"chord with the middle button, left released first",
         {{Kind::Down, ON_A}, {Kind::Down, ON_A, B::Middle}, {Kind::Up, ON_A}, {Kind::Up, ON_A, B::Middle}},
         {"A:L down", "A:M down", "A:L up in", "A:M up out"}, "A"},
        {"chord released outside",
         {{Kind::Down, ON_A}, {Kind::Down, ON_A, B::Right}, {Kind::Move, EMPTY}, {Kind::Up, EMPTY, B::Right},
          {Kind::Up, EMPTY}},
         {"A:L down", "A:R down", "A:R up out", "A:L up out"}, ""},
        {"a second press over B during a capture still goes to A",
         {{Kind::Down, ON_A}, {Kind::Move, ON_B}, {Kind::Down, ON_B, B::Right}, {Kind::Up, ON_B, B::Right},
          {Kind::Up, ON_B}},
         {"A:L down", "A:R down", "A:R up out", "A:L up out"}, "B"},
        {"right down, left down, right up ends the capture and the left press with it",
         {{Kind::Down, ON_A, B::Right}, {Kind::Down, ON_A}, {Kind::Up, ON_A, B::Right}, {Kind::Up, ON_A}},
         {"A:R down", "A:L down", "A:R up in", "A:L up out"}, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSite site;
        Fw::TMouseRouter router(site);
        for (const auto& step : c.steps)
            router.Route({step.What, step.Button, step.X, 5, 0});
        EXPECT_EQ(site.Log, c.log);
        // Holds for the press on nothing as well, which leaves no capture behind.
        EXPECT_EQ(router.Captured(), nullptr) << "every capture ends with its button";
        // The hovered control is read only after the last step: in the second case A was pressed,
        // but the release over B leaves B hovered.
        const std::string hovered = site.Hovered == &site.A ? "A" : site.Hovered == &site.B ? "B" : "";
        EXPECT_EQ(hovered, c.hovered);
    }
}

// Ends each case with nothing hovered. The cases with a press stop before the release, so they
// show the hover while the capture still lasts.
TEST(MouseRouter, TheMouseLeavingAControlOrTheWindowLeavesItCold)
{
    struct Case {
        const char* name;
        std::vector<TStep> steps;
    };
    // In the last case the pointer ends over B, yet nothing is hovered, because A still holds the
    // capture. The same moves followed by a release make B hovered in the test above.
    const std::vector<Case> cases = {
        {"moved off the control onto nothing", {{Kind::Move, ON_A}, {Kind::Move, EMPTY}}},
        {"the window left", {{Kind::Move, ON_A}, {Kind::Leave, -1}}},
        {"the window left while pressed", {{Kind::Move, ON_A}, {Kind::Down, ON_A}, {Kind::Leave, -1}}},
        {"moved off while pressed", {{Kind::Down, ON_A}, {Kind::Move, EMPTY}}},
        {"moved off while pressed, onto another control", {{Kind::Down, ON_A}, {Kind::Move, ON_B}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSite site;
        Fw::TMouseRouter router(site);
        // Hovering A first makes the null at the end a real change, since Hovered also starts out
        // null.
        router.Route({Kind::Move, TMouseButton::Left, ON_A, 5, 0});
        ASSERT_EQ(site.Hovered, &site.A);
        for (const auto& step : c.steps)
            router.Route({step.What, step.Button, step.X, 5, 0});
        EXPECT_EQ(site.Hovered, nullptr);
    }
}

// Uses B because its left edge isn't at 0: on A, window and control coordinates would be equal and
// a missing conversion would go unnoticed.
TEST(MouseRouter, APressFocusesTheControlUnderItAndReachesItInItsOwnCoordinates)
{
    TSite site;
    Fw::TMouseRouter router(site);
    router.Route({Kind::Down, TMouseButton::Left, ON_B, 7, 0});
    EXPECT_EQ(site.Focused, &site.B);
    // No release is sent, so the capture must still be held here.
    EXPECT_EQ(router.Captured(), &site.B);
    // The press at x 25 less B's left edge at 20 gives 5; y stays 7 because B's top is at 0.
    EXPECT_FLOAT_EQ(site.B.LastPress.X, ON_B - 20);
    EXPECT_FLOAT_EQ(site.B.LastPress.Y, 7);
}

} // namespace
