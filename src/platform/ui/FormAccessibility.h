#pragma once

#include "seam/Accessibility.h"

#include <string>
#include <utility>
#include <vector>

namespace Fw {

class TComponent;
class TControl;
class TForm;

// A form's controls as assistive technology sees them. Node 0 is the form, a control's node is
// 1 + its place among the form's components, so ids hold while the form lives. Everything is
// described when asked for and nothing is kept; the form reports its changes here, and they cost
// a null check while no sink is attached.
class TFormAccessibility : public IAccessibleTree {
public:
    explicit TFormAccessibility(TForm& form) : FForm(form) {}

    [[nodiscard]] bool Describe(TAccNodeId id, TAccNode& node) const override;
    [[nodiscard]] std::vector<TAccNodeId> Children(TAccNodeId id) const override;
    [[nodiscard]] TAccNodeId NodeAt(TPointF point) const override;
    [[nodiscard]] bool MeasureText(TAccNodeId id, TTextMetrics& metrics) const override;
    [[nodiscard]] TAccNodeId FocusedNode() const override;
    bool RequestFocus(TAccNodeId id) override;
    bool RequestAction(TAccNodeId id, int index) override;
    void RunRequestedActions() override;
    // Attaching a sink repaints the form, so that what its images show is noted for it.
    void AttachSink(IAccessibleSink* sink) override;
    // Whether a sink is attached: assistive technology listens.
    [[nodiscard]] bool Listening() const { return FSink != nullptr; }

    // Whether the form takes input now: not while a handler runs or a box stands over it. Actions
    // are refused meanwhile, as clicks and keys are.
    [[nodiscard]] bool TakesInput() const;

    // The node of `component` (ACC_ROOT for the form itself), or ACC_NO_NODE.
    [[nodiscard]] TAccNodeId NodeOf(const TComponent* component) const;

    // Changes the form reports. A live node's new text is announced: at once while the form is
    // idle, and once the handler ends while it is busy, all of the handler's changes together in
    // reading order, so that a run's results are read out as one message when they are final.
    void NameChanged(const TComponent& component, const std::string& oldName);
    // `focused` is the control that has the focus now, or nullptr.
    void FocusChanged(const TComponent* focused)
    {
        if (FSink != nullptr)
            Send({.Kind = TAccEvent::TKind::FocusChanged, .Node = focused != nullptr ? NodeOf(focused) : ACC_NO_NODE});
    }
    void BusyChanged(bool busy);

private:
    [[nodiscard]] TControl* ControlOf(TAccNodeId id) const;
    void Send(const TAccEvent& event) const;
    // Announces the live nodes that changed since the last announcement.
    void AnnounceLiveChanges();

    TForm& FForm;
    IAccessibleSink* FSink = nullptr;
    std::vector<std::pair<TAccNodeId, int>> FRequested;
    std::vector<TAccNodeId> FLiveChanged;
};

} // namespace Fw
