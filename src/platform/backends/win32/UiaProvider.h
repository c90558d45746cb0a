#pragma once

#include "seam/Accessibility.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// UI Automation's element interface, declared as its header declares it, so that this header
// needs none.
struct IRawElementProviderSimple;

namespace Fw {

class TAccWindow;

// Offers a window's client area to UI Automation: answers WM_GETOBJECT (UiaRootObjectId) with the
// window's element (see UiaElement.h), and raises UI Automation events for the tree's changes
// while a client listens: property changes, live regions, the focus, the busy state, and the
// announcement of what the live regions say after a handler changed them. The library is loaded
// on the first request, never at start.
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
        // A notification (UiaRaiseNotificationEvent): its kind and processing, the text a screen
        // reader says, and the activity it belongs to. Empty where the system has none.
        std::function<void(IRawElementProviderSimple* element, int kind, int processing, const std::string& text,
                           const std::string& activity)>
            Notified;
    };

    explicit TUiaProvider(std::shared_ptr<TAccWindow> window);
    ~TUiaProvider();
    TUiaProvider(const TUiaProvider&) = delete;
    TUiaProvider& operator=(const TUiaProvider&) = delete;

    // The answer to WM_GETOBJECT for `objectId` (compared as the 32-bit LONG it is); 0 when it is
    // not UI Automation's root object or the library cannot be had.
    [[nodiscard]] std::intptr_t ObjectFor(std::uintptr_t wParam, std::intptr_t objectId);

    // The window's element (a new reference), made as a client's first request makes it; nullptr
    // where the library cannot be had.
    [[nodiscard]] IRawElementProviderSimple* RootElement();

    // Raises the events for a change of the tree's names or busy state, once a client has asked
    // for the window.
    void Notify(const TAccEvent& event);
    // The keyboard focus is on `node` now: its focus event, while a client listens.
    void FocusMoved(TAccNodeId node);

    void SendEventsTo(TEventTarget target);

private:
    // Has the names of the live regions that changed said, as one notification.
    void Announce(bool afterHandler);
    [[nodiscard]] bool Listening() const;

    std::shared_ptr<TAccWindow> FWindow;
    IRawElementProviderSimple* FRoot = nullptr;
    TEventTarget FTarget;
    // The live regions whose names changed since the last announcement, in the order they did.
    std::vector<TAccNodeId> FChangedLive;
    bool FInHandler = false;
};

} // namespace Fw
