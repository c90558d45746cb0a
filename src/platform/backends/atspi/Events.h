#pragma once

// What the bridge tells assistive technology without being asked: the AT-SPI events of windows
// coming, going and being activated, of the keyboard focus, and of the changes the trees report.

#include "backends/atspi/Root.h"

#include <functional>
#include <string>

struct sd_bus;
struct sd_bus_message;

namespace Fw {

class TAtspiEvents {
public:
    explicit TAtspiEvents(TAtspiRoot& root) : FRoot(root) {}

    // The accessibility bus to send on once joined; null while not joined (nothing is sent).
    void SetBus(sd_bus* bus) { FBus = bus; }
    // Whether a listener on the bus takes AT-SPI's announcement event (newer readers); where none
    // does, an announcement is carried by the focused object's description, which Orca 43 reads
    // out when it changes.
    void SetAnnouncementsHeard(bool heard) { FAnnouncementsHeard = heard; }

    // The application has joined the bus: its active window is announced, and its focus.
    void Joined();
    void WindowAdded(TAtspiWindowEntry& window);
    // Before `window` leaves the root.
    void WindowRemoving(const TAtspiWindowEntry& window);
    void WindowActivated(TAtspiWindowEntry& window, bool active);
    // A change that `window`'s tree reports.
    void Notify(TAtspiWindowEntry& window, const TAccEvent& event);

private:
    // Sends signal `member` of `iface` (siiva{sv}) from `path`; `value` appends the variant, an
    // integer 0 where there is none.
    void Emit(const std::string& path, const char* iface, const char* member, const char* detail, std::int32_t detail1,
              std::int32_t detail2, const std::function<int(sd_bus_message*)>& value = {});
    void StateChanged(const TAtspiWindowEntry& window, TAccNodeId node, const char* state, bool on);
    void ChildrenChanged(const TAtspiWindowEntry& window, const char* change);
    // The window's focused control, announced as GTK does: its focused state and a focus event.
    void AnnounceFocus(TAtspiWindowEntry& window);
    void NameChanged(const TAtspiWindowEntry& window, const TAccEvent& event);
    void FocusChanged(TAtspiWindowEntry& window, TAccNodeId node);
    void Announce(TAtspiWindowEntry& window, const TAccEvent& event);

    TAtspiRoot& FRoot;
    sd_bus* FBus = nullptr;
    bool FAnnouncementsHeard = false;
};

} // namespace Fw
