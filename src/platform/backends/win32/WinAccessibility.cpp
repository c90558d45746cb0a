#include "backends/win32/WinAccessibility.h"

#include <windows.h>
// After the system's headers, which it uses.
#include "backends/win32/AccWindow.h"

namespace Fw {

TWinAccessibility::TWinAccessibility(HWND window, IAccessibleTree& tree, const float& scale)
    : FTree(tree), FWindow(std::make_shared<TAccWindow>(window, tree, scale, RUN_ACTIONS_MESSAGE)), FMsaa(FWindow),
      FUia(FWindow)
{
}

TWinAccessibility::~TWinAccessibility()
{
    if (FAttached)
        FTree.AttachSink(nullptr);
    // Objects that clients still hold answer that the window has gone; calls on their way to the
    // UI thread run nothing, so that the providers can let go of them.
    FWindow->Close();
}

std::intptr_t TWinAccessibility::ObjectFor(std::uintptr_t wParam, std::intptr_t objectId)
{
    std::intptr_t answer = FMsaa.ObjectFor(wParam, objectId);
    if (answer == 0)
        answer = FUia.ObjectFor(wParam, objectId);
    if (answer != 0)
        Attach();
    return answer;
}

IAccessible* TWinAccessibility::ClientObject()
{
    IAccessible* object = FMsaa.RootObject();
    if (object != nullptr)
        Attach();
    return object;
}

IRawElementProviderSimple* TWinAccessibility::WindowElement()
{
    IRawElementProviderSimple* element = FUia.RootElement();
    if (element != nullptr)
        Attach();
    return element;
}

void TWinAccessibility::Attach()
{
    if (!FAttached) {
        FTree.AttachSink(this);
        FAttached = true;
    }
}

void TWinAccessibility::FocusArrived()
{
    FWindow->Read(S_OK, [this](const TAccView& view) {
        FocusMoved(view.Tree.FocusedNode());
        return S_OK;
    });
}

void TWinAccessibility::FocusMoved(TAccNodeId node)
{
    if (node == ACC_NO_NODE)
        return;
    FMsaa.FocusMoved(node);
    FUia.FocusMoved(node);
}

void TWinAccessibility::Notify(const TAccEvent& event)
{
    // The window's copy first: a client told of the change may ask at once.
    FWindow->Notify(event);
    if (event.Kind == TAccEvent::TKind::FocusChanged) {
        // A control of a window without the keyboard focus has none either.
        if (FWindow->HasKeyboardFocus())
            FocusMoved(event.Node);
        return;
    }
    FMsaa.Notify(event);
    FUia.Notify(event);
}

} // namespace Fw
