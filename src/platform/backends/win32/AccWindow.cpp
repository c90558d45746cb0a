#include <windows.h>
// After the system's headers, which it uses.
#include "backends/win32/AccWindow.h"

#include <cmath>

namespace Fw {

TScreenRect TAccView::ScreenRect(const TRectF& bounds) const
{
    POINT origin{0, 0};
    ClientToScreen(Window, &origin);
    const auto pixels = [this](float dips) { return static_cast<LONG>(std::lround(dips * Scale)); };
    return {origin.x + pixels(bounds.Left), origin.y + pixels(bounds.Top), pixels(bounds.Width()),
            pixels(bounds.Height())};
}

TAccNodeId TAccView::NodeAtScreen(LONG x, LONG y) const
{
    POINT point{x, y};
    ScreenToClient(Window, &point);
    return Tree.NodeAt({static_cast<float>(point.x) / Scale, static_cast<float>(point.y) / Scale});
}

TAccWindow::TAccWindow(HWND window, IAccessibleTree& tree, const float& scale, unsigned runActionsMessage)
    : FWindow(window), FTree(&tree), FScale(scale), FRunActionsMessage(runActionsMessage)
{
}

void TAccWindow::Notify(const TAccEvent& event)
{
    const bool holds = event.Kind == TAccEvent::TKind::BusyChanged ? event.On : FHeld != nullptr;
    // Made before the lock is taken, so that other threads wait only for the exchange.
    std::shared_ptr<const TAccTreeCopy> copy = holds ? std::make_shared<const TAccTreeCopy>(*FTree) : nullptr;
    const std::lock_guard lock(FLock);
    FHeld = std::move(copy);
    FHeldScale = FScale;
}

void TAccWindow::Close()
{
    {
        const std::lock_guard lock(FLock);
        FGone = true;
        FHeld.reset();
    }
    FCalls.Close();
}

HRESULT TAccWindow::RequestAction(TAccNodeId node, HRESULT noAction, HRESULT whenGone)
{
    const HRESULT has = Read(whenGone, [&](const TAccView& view) {
        TAccNode described;
        if (!view.Tree.Describe(node, described))
            return whenGone;
        if (described.Actions.empty())
            return noAction;
        return described.States & asEnabled ? S_OK : TAKES_NO_INPUT;
    });
    if (has != S_OK)
        return has;
    return Act(whenGone, [&](IAccessibleTree& tree) {
        // The owner of a modal box is disabled while it is up, and takes no input either.
        if (!IsWindowEnabled(FWindow) || !tree.RequestAction(node, 0))
            return TAKES_NO_INPUT;
        // Answered now, done from the message loop: a run holds the UI thread for seconds.
        PostMessageW(FWindow, FRunActionsMessage, 0, 0);
        return S_OK;
    });
}

bool TAccWindow::HasKeyboardFocus() const
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(FWindow, nullptr), &info) && info.hwndFocus == FWindow;
}

} // namespace Fw
