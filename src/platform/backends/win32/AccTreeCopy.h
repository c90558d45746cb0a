#pragma once

#include "seam/Accessibility.h"

#include <vector>

namespace Fw {

// A window's tree as it was when copied, for the providers to answer from while the tree itself
// cannot be asked: a handler holds the UI thread, and the window takes no input meanwhile, so
// requests for the focus or an action are refused.
class TAccTreeCopy final : public IAccessibleTree {
public:
    // Copies every node reachable from the window's (on the UI thread).
    explicit TAccTreeCopy(const IAccessibleTree& tree);

    [[nodiscard]] bool Describe(TAccNodeId id, TAccNode& node) const override;
    [[nodiscard]] std::vector<TAccNodeId> Children(TAccNodeId id) const override;
    // Where controls overlap, the copy cannot tell which the form draws on top: it takes the last
    // in reading order.
    [[nodiscard]] TAccNodeId NodeAt(TPointF point) const override;
    // Neither MSAA nor UI Automation asks where characters stand: nothing is measured for them.
    [[nodiscard]] bool MeasureText(TAccNodeId, TTextMetrics&) const override { return false; }
    [[nodiscard]] TAccNodeId FocusedNode() const override { return FFocused; }
    bool RequestFocus(TAccNodeId) override { return false; }
    bool RequestAction(TAccNodeId, int) override { return false; }
    void RunRequestedActions() override {}
    void AttachSink(IAccessibleSink*) override {}

private:
    struct TEntry {
        TAccNodeId Id;
        TAccNode Node;
        std::vector<TAccNodeId> Children;
    };
    [[nodiscard]] const TEntry* Find(TAccNodeId id) const;

    std::vector<TEntry> FEntries;  // the window's first
    TAccNodeId FFocused;
};

} // namespace Fw
