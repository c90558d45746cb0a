/*
 * Presents a form as a two-level tree, the form at the root and its visible controls below it, and
 * passes changes to the attached sink. Node ids are worked out from the component list on each
 * call, so no second table has to be kept in step with it. Requested actions are only queued, and
 * RunRequestedActions performs them later. Changed live texts are collected while a handler runs
 * and go out as one announcement when BusyChanged reports its end.
 */
#include "ui/FormAccessibility.h"

#include "ui/Form.h"

#include <algorithm>

namespace Fw {

// Ids count from 1 over all components, controls or not: of three components, id 2 is
// components[1], and id 4 gives nullptr. A component that is no control keeps its number but also
// gives nullptr.
TControl* TFormAccessibility::ControlOf(TAccNodeId id) const
{
    const auto& components = FForm.Components();
    if (id < 1 || static_cast<std::size_t>(id) > components.size())
        return nullptr;
    return dynamic_cast<TControl*>(components[static_cast<std::size_t>(id) - 1].get());
}

TAccNodeId TFormAccessibility::NodeOf(const TComponent* component) const
{
    if (component == &FForm)
        return ACC_ROOT;
    const auto& components = FForm.Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (components[i].get() == component)
            return static_cast<TAccNodeId>(i + 1);
    return ACC_NO_NODE;
}

bool TFormAccessibility::Describe(TAccNodeId id, TAccNode& node) const
{
    node = {};
    if (id == ACC_ROOT) {
        node.Role = FForm.AccessibleRole();
        node.Name = FForm.Caption();
        node.AutomationId = FForm.Name();
        node.Bounds = {0, 0, static_cast<float>(FForm.ClientWidth()), static_cast<float>(FForm.ClientHeight())};
        node.States = asEnabled | asVisible;
        if (FForm.Busy())
            node.States |= asBusy;
        return true;
    }
    const TControl* control = ControlOf(id);
    if (control == nullptr)
        return false;
    control->DescribeAccessible(node);
    // Set after the control has described itself, so the parent is the form whatever the control
    // wrote.
    node.Parent = ACC_ROOT;
    return true;
}

std::vector<TAccNodeId> TFormAccessibility::Children(TAccNodeId id) const
{
    std::vector<TAccNodeId> children;
    if (id != ACC_ROOT)
        return children;
    const auto& components = FForm.Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (const auto* control = dynamic_cast<const TControl*>(components[i].get());
            control != nullptr && control->Visible())
            children.push_back(static_cast<TAccNodeId>(i + 1));
    // Reading order, whatever the order the description stores them in.
    std::stable_sort(children.begin(), children.end(), [this](TAccNodeId a, TAccNodeId b) {
        // Rows go by exact Top, then Left. Ids 1, 2 and 3 at (Left 10, Top 40), (200, 8) and (10,
        // 8) come out as 3, 2, 1. ControlOf cannot give null here, since only ids of controls were
        // collected.
        const TRectF& ra = ControlOf(a)->BoundsRect();
        const TRectF& rb = ControlOf(b)->BoundsRect();
        return ra.Top != rb.Top ? ra.Top < rb.Top : ra.Left < rb.Left;
    });
    return children;
}

TAccNodeId TFormAccessibility::NodeAt(TPointF point) const
{
    const TRectF client{0, 0, static_cast<float>(FForm.ClientWidth()), static_cast<float>(FForm.ClientHeight())};
    if (!client.Contains(point))
        return ACC_NO_NODE;
    // Labels let the mouse through but are still what a reader finds under the pointer.
    const auto& components = FForm.Components();
    // Walks backwards, so where controls overlap the one stored last is found. The test comes
    // before the decrement, which ends the unsigned count at 0.
    for (std::size_t i = components.size(); i-- > 0;)
        if (const auto* control = dynamic_cast<const TControl*>(components[i].get());
            control != nullptr && control->Visible() && control->BoundsRect().Contains(point))
            return static_cast<TAccNodeId>(i + 1);
    return ACC_ROOT;
}

bool TFormAccessibility::MeasureText(TAccNodeId id, TTextMetrics& metrics) const
{
    const TControl* control = ControlOf(id);
    const ITextMeasurer* measurer = FForm.TextMeasurer();
    return control != nullptr && measurer != nullptr && control->MeasureAccessibleText(*measurer, metrics);
}

TAccNodeId TFormAccessibility::FocusedNode() const
{
    const TControl* focused = FForm.Focused();
    return focused != nullptr ? NodeOf(focused) : ACC_NO_NODE;
}

bool TFormAccessibility::RequestFocus(TAccNodeId id)
{
    TControl* control = ControlOf(id);
    if (control == nullptr || !control->Visible() || !control->CanFocus())
        return false;
    FForm.SetFocused(control);
    return true;
}

bool TFormAccessibility::TakesInput() const
{
    return !FForm.Busy() && !FForm.InputBlocked();
}

bool TFormAccessibility::RequestAction(TAccNodeId id, int index)
{
    // An action is what a click or a key would do, and the form takes neither while a handler runs
    // or a box stands over it.
    TAccNode node;
    // The index is checked against the actions the control offers now: with two, 0 and 1 pass.
    // True means accepted, not yet done.
    if (!TakesInput() || !Describe(id, node) || index < 0 || static_cast<std::size_t>(index) >= node.Actions.size())
        return false;
    // A second request for the same action before the first has run is the same request.
    const std::pair<TAccNodeId, int> request{id, index};
    if (std::find(FRequested.begin(), FRequested.end(), request) == FRequested.end())
        FRequested.push_back(request);
    return true;
}

void TFormAccessibility::RunRequestedActions()
{
    // The list is taken out before the loop because an action may lead to a new request, and
    // growing the vector being walked would invalidate the loop. Such a request waits for the next
    // call.
    auto requested = std::move(FRequested);
    FRequested.clear();
    // The form may have stopped taking input since the request was answered (a box came up), and
    // an action may start a handler that holds the form until it ends: each is asked again.
    for (const auto& [id, index] : requested)
        if (TControl* control = ControlOf(id); control != nullptr && TakesInput())
            (void)control->DoAccessibleAction(index);
}

void TFormAccessibility::NameChanged(const TComponent& component, const std::string& oldName)
{
    if (FSink == nullptr)
        return;
    const TAccNodeId id = NodeOf(&component);
    Send({.Kind = TAccEvent::TKind::NameChanged, .Node = id, .OldName = oldName});
    TAccNode node;
    if (!Describe(id, node) || node.Live == TAccLiveSetting::Off)
        return;
    if (std::find(FLiveChanged.begin(), FLiveChanged.end(), id) == FLiveChanged.end())
        FLiveChanged.push_back(id);
    // While a handler runs the change waits, so a label set several times is announced once, with
    // its last text.
    if (!FForm.Busy())
        AnnounceLiveChanges();
}

void TFormAccessibility::BusyChanged(bool busy)
{
    if (FSink == nullptr)
        return;
    Send({.Kind = TAccEvent::TKind::BusyChanged, .Node = ACC_ROOT, .On = busy});
    if (!busy)
        AnnounceLiveChanges();
}

void TFormAccessibility::AnnounceLiveChanges()
{
    if (FLiveChanged.empty())
        return;
    const auto changed = std::move(FLiveChanged);
    FLiveChanged.clear();
    TAccEvent announcement{.Kind = TAccEvent::TKind::Announcement, .Node = ACC_NO_NODE};
    // Walking the children rather than the changed ids puts the texts in reading order and leaves
    // out hidden controls. "Saved" above "3 files" becomes "Saved. 3 files", sent for the first
    // control's node with the highest Live value among them. If nothing is left to say, no event
    // is sent.
    for (const TAccNodeId id : Children(ACC_ROOT)) {
        TAccNode node;
        if (std::find(changed.begin(), changed.end(), id) == changed.end() || !Describe(id, node) || node.Name.empty())
            continue;
        if (announcement.Node == ACC_NO_NODE)
            announcement.Node = id;
        // One sentence each: a reader pauses between them, and a voice reads the message in one go.
        announcement.Text += announcement.Text.empty() ? node.Name : ". " + node.Name;
        announcement.Live = std::max(announcement.Live, node.Live);
    }
    if (announcement.Node != ACC_NO_NODE)
        Send(announcement);
}

void TFormAccessibility::AttachSink(IAccessibleSink* sink)
{
    // Only going from no sink to one asks for a repaint; replacing or detaching a sink does not.
    const bool repaint = sink != nullptr && FSink == nullptr;
    FSink = sink;
    if (repaint)
        FForm.Invalidate();
}

// Needs an attached sink: NameChanged and BusyChanged return early without one, before anything
// reaches this call.
void TFormAccessibility::Send(const TAccEvent& event) const
{
    FSink->Notify(event);
}

} // namespace Fw
