#pragma once

#include "backends/win32/MsaaAccessible.h"
#include "backends/win32/UiaProvider.h"
#include "seam/Accessibility.h"

#include <cstdint>

namespace Fw {

// Everything a window offers assistive technology on Windows: its client area through MSAA and
// through UI Automation, both over the same tree. Made on the window's first WM_GETOBJECT; from
// the first answer on it is the tree's sink and passes each change on to both.
class TWinAccessibility : public IAccessibleSink {
public:
    TWinAccessibility(HWND window, IAccessibleTree& tree, const float& scale);
    ~TWinAccessibility() override;
    TWinAccessibility(const TWinAccessibility&) = delete;
    TWinAccessibility& operator=(const TWinAccessibility&) = delete;

    // The answer to WM_GETOBJECT, or 0 for DefWindowProc to answer.
    [[nodiscard]] std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId);

    // The window's private message that runs the actions a client asked for, posted once the
    // client has its answer.
    static constexpr unsigned RUN_ACTIONS_MESSAGE = TMsaaClient::RUN_ACTIONS_MESSAGE;
    void RunRequestedActions() { FTree.RunRequestedActions(); }

    void Notify(const TAccEvent& event) override;

private:
    IAccessibleTree& FTree;
    TMsaaClient FMsaa;
    TUiaProvider FUia;
    bool FAttached = false;
};

} // namespace Fw
