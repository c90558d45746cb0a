#pragma once

// Included only by this folder's .cpp files and their tests, after <windows.h>.

#include "backends/win32/AccTreeCopy.h"
#include "backends/win32/UiThreadCalls.h"
#include "seam/Accessibility.h"

#include <memory>
#include <mutex>

namespace Fw {

// What the providers refuse an action or a focus request with while the window takes no input (a
// handler holds it, a modal box stands over it): UI Automation's "element not enabled", which
// Windows' own bridge from UI Automation to MSAA also hands to MSAA clients.
constexpr HRESULT TAKES_NO_INPUT = static_cast<HRESULT>(0x80040200);

// A node's place on the screen: whole device pixels, as both MSAA and UI Automation report it.
struct TScreenRect {
    LONG Left, Top, Width, Height;
};

// What one answer of a provider reads: the window's tree and where the window is on the screen.
struct TAccView {
    const IAccessibleTree& Tree;
    HWND Window;
    float Scale;

    // `bounds` (client coordinates, device-independent pixels) on the screen.
    [[nodiscard]] TScreenRect ScreenRect(const TRectF& bounds) const;
    // The deepest node at screen pixel (x, y), or ACC_NO_NODE.
    [[nodiscard]] TAccNodeId NodeAtScreen(LONG x, LONG y) const;
};

// A window's accessibility as its MSAA object and UI Automation elements answer it, from whatever
// thread a client's call comes on. The tree is asked on the UI thread only: calls from other
// threads are taken there, except while a handler holds it (a run blocks it for seconds); then
// they are answered from a copy of the tree made when the handler began and kept up to date by
// its changes, so that a screen reader is told at once that the window is busy, and what it
// shows, instead of waiting for the run to end. Shared by the providers and their objects, which
// clients may hold after the window has gone: they are then told so.
class TAccWindow {
public:
    // `runActionsMessage` is posted to `window` once an action a client asked for is queued; the
    // window then has the tree run its requested actions.
    TAccWindow(HWND window, IAccessibleTree& tree, const float& scale, unsigned runActionsMessage);
    TAccWindow(const TAccWindow&) = delete;
    TAccWindow& operator=(const TAccWindow&) = delete;

    [[nodiscard]] HWND Handle() const { return FWindow; }

    // On the UI thread: before the first object is handed to a client (false where the system
    // cannot take calls to this thread); each change of the tree, before the providers raise
    // their events for it; and when the window goes.
    bool Open() { return FCalls.Open(); }
    void Notify(const TAccEvent& event);
    void Close();

    // From any thread: `read(const TAccView&)` answers (an HRESULT) from the tree as it is now, or
    // from the copy while a handler holds the UI thread; `whenGone` once the window has gone.
    template <class F>
    HRESULT Read(HRESULT whenGone, F read) const;
    // From any thread: `act(IAccessibleTree&)` answers on the UI thread with the tree itself;
    // TAKES_NO_INPUT while a handler holds the window (also to a call from the handler's own
    // thread), `whenGone` once the window has gone.
    template <class F>
    HRESULT Act(HRESULT whenGone, F act);

    // Asks for the first action of `node`: S_OK once it is queued (it runs from the message loop
    // after the answer has gone), `noAction` where the node has none, TAKES_NO_INPUT while the
    // node is disabled or the window takes no input, `whenGone` where the node or the window has
    // gone.
    HRESULT RequestAction(TAccNodeId node, HRESULT noAction, HRESULT whenGone);

    // Whether the window has the keyboard focus now (from any thread).
    [[nodiscard]] bool HasKeyboardFocus() const;

private:
    [[nodiscard]] TAccView LiveView() const { return {*FTree, FWindow, FScale}; }

    const HWND FWindow;
    IAccessibleTree* const FTree;
    const float& FScale;
    const unsigned FRunActionsMessage;
    TUiThreadCalls FCalls;
    // Written on the UI thread under the lock; read there freely, elsewhere under the lock.
    mutable std::mutex FLock;
    bool FGone = false;
    // The tree and the scale as the handler that holds the UI thread left them; answers are read
    // from it outside the lock, which is held for no call that could wait for the UI thread.
    std::shared_ptr<const TAccTreeCopy> FHeld;
    float FHeldScale = 1;
};

template <class F>
HRESULT TAccWindow::Read(HRESULT whenGone, F read) const
{
    if (FCalls.OnUiThread())
        return FGone ? whenGone : read(LiveView());
    std::shared_ptr<const TAccTreeCopy> held;
    float heldScale = 1;
    {
        const std::lock_guard lock(FLock);
        if (FGone)
            return whenGone;
        held = FHeld;
        heldScale = FHeldScale;
    }
    if (held)
        return read(TAccView{*held, FWindow, heldScale});
    HRESULT result = whenGone;
    FCalls.Run([&] {
        if (!FGone)
            result = read(LiveView());
    });
    return result;
}

template <class F>
HRESULT TAccWindow::Act(HRESULT whenGone, F act)
{
    {
        const std::lock_guard lock(FLock);
        if (FGone)
            return whenGone;
        if (FHeld)
            return TAKES_NO_INPUT;
    }
    HRESULT result = whenGone;
    FCalls.Run([&] {
        if (!FGone)
            result = act(*FTree);
    });
    return result;
}

} // namespace Fw
