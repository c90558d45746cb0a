#include "backends/win32/WinAccessibility.h"

namespace Fw {

TWinAccessibility::TWinAccessibility(HWND window, IAccessibleTree& tree, const float& scale)
    : FTree(tree), FMsaa(window, tree, scale), FUia(window, tree, scale, RUN_ACTIONS_MESSAGE)
{
}

TWinAccessibility::~TWinAccessibility()
{
    if (FAttached)
        FTree.AttachSink(nullptr);
}

std::intptr_t TWinAccessibility::ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
{
    std::intptr_t answer = FMsaa.ObjectFor(wParam, objectId);
    if (answer == 0)
        answer = FUia.ObjectFor(wParam, objectId);
    // Someone is listening from now on.
    if (answer != 0 && !FAttached) {
        FTree.AttachSink(this);
        FAttached = true;
    }
    return answer;
}

void TWinAccessibility::Notify(const TAccEvent& event)
{
    FMsaa.Notify(event);
    FUia.Notify(event);
}

} // namespace Fw
