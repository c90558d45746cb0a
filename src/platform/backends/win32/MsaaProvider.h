#pragma once

#include "seam/Accessibility.h"

#include <cstdint>
#include <memory>

struct IAccessible;

namespace Fw {

class TAccWindow;
class TMtaThread;

// Offers a window's client area to Microsoft Active Accessibility: answers WM_GETOBJECT with the
// area's IAccessible, and tells clients of the tree's changes through WinEvents. COM and the
// accessibility library are loaded on the first request, never at start. The object is made in
// COM's multithreaded apartment, so that clients in other processes reach it while a handler
// holds the UI thread: it is busy then, and says so.
class TMsaaProvider {
public:
    explicit TMsaaProvider(std::shared_ptr<TAccWindow> window);
    ~TMsaaProvider();
    TMsaaProvider(const TMsaaProvider&) = delete;
    TMsaaProvider& operator=(const TMsaaProvider&) = delete;

    // The answer to WM_GETOBJECT for `objectId` (compared as the 32-bit LONG it is); 0 when it
    // is not the client area or the library cannot be had, for DefWindowProc to answer.
    [[nodiscard]] std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId);

    // The client area's object (a new reference), made as a client's first request makes it;
    // nullptr where the library cannot be had.
    [[nodiscard]] IAccessible* RootObject();

    // Raises the WinEvents for a change of the tree's names or busy state.
    void Notify(const TAccEvent& event);
    // The keyboard focus is on `node` now: its focus event, whether or not a client has asked for
    // the window yet (a screen reader learns of a new window from it; it costs nothing while no
    // one listens).
    void FocusMoved(TAccNodeId node);

private:
    std::shared_ptr<TAccWindow> FWindow;
    std::unique_ptr<TMtaThread> FApartment;
    IAccessible* FObject = nullptr;
};

} // namespace Fw
