#pragma once

// The application on the accessibility bus, from joining to leaving: the connection, our objects
// served on it, the registry we embed the application in, and what the registry says about its
// listeners (the events they take, whether any listens for keys).

#include "backends/atspi/Bus.h"
#include "backends/atspi/Events.h"
#include "backends/atspi/Keys.h"
#include "backends/atspi/Root.h"

#include <string>
#include <vector>

namespace Fw {

class TAtspiConnection {
public:
    // Starts joining the bus at `address`; Open() says whether that could begin.
    TAtspiConnection(const std::string& address, TAtspiRoot& root, TAtspiEvents& events, TAtspiKeys& keys);
    // Leaves the registry (without waiting for it) and the bus.
    ~TAtspiConnection();
    TAtspiConnection(const TAtspiConnection&) = delete;
    TAtspiConnection& operator=(const TAtspiConnection&) = delete;

    [[nodiscard]] bool Open() const { return IsBusOpen(FBus.get()); }
    [[nodiscard]] const std::string& Address() const { return FAddress; }

    // Reads and answers what the bus has (at most `budget` messages); true if it stopped with more.
    [[nodiscard]] bool Process(int budget) { return FBus && ProcessBus(FBus.get(), budget); }
    // Asks the registry again about its listeners where its signals said they changed; at most
    // one question of each kind is out at a time.
    void Refresh();
    [[nodiscard]] TBusPoll Poll() const { return PollOf(FBus.get()); }

private:
    void Connected();
    void Embed();
    void RegistryChanged(std::string owner);
    // Whether `message` comes from the registry, as far as we know who that is.
    [[nodiscard]] bool FromRegistry(sd_bus_message* message) const;
    void EventsAnswered(sd_bus_message* reply);
    void KeyListenersAnswered(sd_bus_message* reply);

    std::string FAddress;
    TAtspiRoot& FRoot;
    TAtspiEvents& FEvents;
    TAtspiKeys& FKeys;
    TBusHandle FBus;
    std::vector<TSlot> FSlots;
    TPendingCall FEmbed;
    TPendingCall FEventsQuery;
    TPendingCall FKeysQuery;
    std::string FRegistry;  // the registry's unique name once known
    bool FEventsWanted = false;
    bool FKeysWanted = false;
};

} // namespace Fw
