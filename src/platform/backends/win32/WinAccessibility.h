#pragma once

#include "backends/win32/MsaaProvider.h"
#include "backends/win32/UiaProvider.h"
#include "seam/Accessibility.h"

#include <cstdint>
#include <memory>
#include <utility>

// windows.h's handle type, declared as windows.h does, so that this header needs none.
struct HWND__;
using HWND = HWND__*;

namespace Fw {

class TAccWindow;

// Everything a window offers assistive technology on Windows: its client area through MSAA and
// through UI Automation, both over the same tree. Made when the window first receives the
// keyboard focus or a WM_GETOBJECT, at no cost: the libraries are loaded, and the tree's sink
// attached, only once a client has been answered.
class TWinAccessibility : public IAccessibleSink {
public:
    TWinAccessibility(HWND window, IAccessibleTree& tree, const float& scale);
    ~TWinAccessibility() override;
    TWinAccessibility(const TWinAccessibility&) = delete;
    TWinAccessibility& operator=(const TWinAccessibility&) = delete;

    // The answer to WM_GETOBJECT, or 0 for DefWindowProc to answer.
    [[nodiscard]] std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId);

    // The client area's MSAA object and the window's UI Automation element (a new reference each),
    // as a client's first request makes them; nullptr where the library cannot be had.
    [[nodiscard]] IAccessible* ClientObject();
    [[nodiscard]] IRawElementProviderSimple* WindowElement();
    // Where the UI Automation events go (see TUiaProvider).
    void SendUiaEventsTo(TUiaProvider::TEventTarget target) { FUia.SendEventsTo(std::move(target)); }

    // The window's private message that runs the actions a client asked for, posted once the
    // client has its answer.
    static constexpr unsigned RUN_ACTIONS_MESSAGE = 0x8000 + 0x41;  // WM_APP + 0x41
    void RunRequestedActions() { FTree.RunRequestedActions(); }

    // The window has just received the keyboard focus (WM_SETFOCUS): a screen reader is told
    // which control has it, when the window first shows as when the user comes back to it.
    void FocusArrived();

    void Notify(const TAccEvent& event) override;

private:
    // Someone is listening from now on: the tree's changes come here.
    void Attach();
    // Tells both kinds of client that `node` has the keyboard focus.
    void FocusMoved(TAccNodeId node);

    IAccessibleTree& FTree;
    std::shared_ptr<TAccWindow> FWindow;
    TMsaaProvider FMsaa;
    TUiaProvider FUia;
    bool FAttached = false;
};

} // namespace Fw
