#pragma once

#include "seam/Accessibility.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// windows.h's handle type and UI Automation's element interface, declared as their headers
// declare them, so that this header needs neither.
struct HWND__;
using HWND = HWND__*;
struct IRawElementProviderSimple;

namespace Fw {

// A window's client area offered to UI Automation: one element per node of the window's tree
// (a fragment root for the window, fragments for its controls), each answering from the tree as
// it is at the moment of the call, on the UI thread. The UI Automation library is loaded on the
// first request (WM_GETOBJECT with UiaRootObjectId), never at start; from then on the tree's
// changes are raised as UI Automation events while a client listens.
class TUiaProvider {
public:
    // Where the events go: by default to the system's clients through the library; a test puts a
    // recorder here. `element` is lent for the call.
    struct TEventTarget {
        std::function<bool()> Listening;
        std::function<void(IRawElementProviderSimple* element, int property, const std::string& oldValue,
                           const std::string& newValue)>
            PropertyChanged;
        std::function<void(IRawElementProviderSimple* element, int event)> Raised;
    };

    // `runActionsMessage` is posted to `window` once an action a client asked for is queued; the
    // window then runs the tree's requested actions.
    TUiaProvider(HWND window, IAccessibleTree& tree, const float& scale, unsigned runActionsMessage);
    ~TUiaProvider();
    TUiaProvider(const TUiaProvider&) = delete;
    TUiaProvider& operator=(const TUiaProvider&) = delete;

    // The answer to WM_GETOBJECT for `objectId` (compared as the 32-bit LONG it is); 0 when it is
    // not UI Automation's root object or the library cannot be had.
    [[nodiscard]] std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId);

    // The window's element (a new reference), made as a client's first request makes it; nullptr
    // where the library cannot be had.
    [[nodiscard]] IRawElementProviderSimple* RootElement();

    // Raises the events for a change of the tree, once a client has asked for the window.
    void Notify(const TAccEvent& event);

    void SendEventsTo(TEventTarget target);

    class TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace Fw
