/*
 * Flattens an accessibility tree into a list by a depth-first walk on an explicit stack, then
 * answers from that list alone. Child lists stay as the tree gave them and may name nodes that
 * have no entry, so lookups go through Find, a linear search that returns null for those.
 */
#include "backends/win32/AccTreeCopy.h"

namespace Fw {

TAccTreeCopy::TAccTreeCopy(const IAccessibleTree& tree) : FFocused(tree.FocusedNode())
{
    std::vector<TAccNodeId> pending{ACC_ROOT};
    while (!pending.empty()) {
        const TAccNodeId id = pending.back();
        pending.pop_back();
        TEntry entry{id, {}, {}};
        // A node listed twice, or one that cannot describe itself, is left out.
        if (Find(id) != nullptr || !tree.Describe(id, entry.Node))
            continue;
        entry.Children = tree.Children(id);
        // Pushed in reverse so that the first child is popped first: a root with children 2 and 3
        // is stored as root, 2, 2's descendants, 3.
        pending.insert(pending.end(), entry.Children.rbegin(), entry.Children.rend());
        FEntries.push_back(std::move(entry));
    }
}

const TAccTreeCopy::TEntry* TAccTreeCopy::Find(TAccNodeId id) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Id == id)
            return &entry;
    return nullptr;
}

bool TAccTreeCopy::Describe(TAccNodeId id, TAccNode& node) const
{
    const TEntry* entry = Find(id);
    if (entry == nullptr)
        return false;
    node = entry->Node;
    return true;
}

std::vector<TAccNodeId> TAccTreeCopy::Children(TAccNodeId id) const
{
    const TEntry* entry = Find(id);
    return entry != nullptr ? entry->Children : std::vector<TAccNodeId>{};
}

TAccNodeId TAccTreeCopy::NodeAt(TPointF point) const
{
    const TEntry* at = Find(ACC_ROOT);
    if (at == nullptr || !at->Node.Bounds.Contains(point))
        return ACC_NO_NODE;
    // Down through the children that hold the point, as deep as they go.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto child = at->Children.rbegin(); child != at->Children.rend(); ++child)
            if (const TEntry* entry = Find(*child);
                entry != nullptr && (entry->Node.States & asVisible) && entry->Node.Bounds.Contains(point)) {
                // The break below must follow: the loop's end test reads at->Children, which now
                // belongs to another entry than the iterator.
                at = entry;
                deeper = true;
                break;
            }
    }
    return at->Id;
}

} // namespace Fw
