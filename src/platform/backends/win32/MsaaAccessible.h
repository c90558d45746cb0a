#pragma once

#include "seam/Accessibility.h"

#include <cstdint>
#include <memory>

// windows.h's handle type, declared as windows.h does, so that this header needs none.
struct HWND__;
using HWND = HWND__*;

namespace Fw {

// A window's client area offered to Microsoft Active Accessibility: an IAccessible whose simple
// children are the window's controls, answered on the UI thread. COM and the accessibility
// library are loaded on the first request (WM_GETOBJECT), never at start; from then on the tree's
// changes passed to Notify are sent as WinEvents.
class TMsaaClient {
public:
    TMsaaClient(HWND window, IAccessibleTree& tree, const float& scale);
    ~TMsaaClient();
    TMsaaClient(const TMsaaClient&) = delete;
    TMsaaClient& operator=(const TMsaaClient&) = delete;

    // The answer to WM_GETOBJECT for `objectId` (compared as the 32-bit LONG it is); 0 when it
    // is not the client area or the library cannot be had, for DefWindowProc to answer.
    [[nodiscard]] std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId);

    // The window's private message that runs the actions a client asked for, posted once the
    // client has its answer.
    static constexpr unsigned RUN_ACTIONS_MESSAGE = 0x8000 + 0x41;  // WM_APP + 0x41

    void Notify(const TAccEvent& event);

    class TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace Fw
