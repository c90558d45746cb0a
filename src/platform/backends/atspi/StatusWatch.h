#pragma once

// Whether assistive technology is on, and where its bus is: org.a11y.Status on the session bus
// (IsEnabled or ScreenReaderEnabled), followed as it changes, or AT_SPI_BUS_ADDRESS where the
// environment names the accessibility bus itself, as other toolkits honour it.

#include "backends/atspi/Bus.h"

#include <cstdint>
#include <string>

namespace Fw {

class TStatusWatch {
public:
    // Starts watching; without a session bus (and no AT_SPI_BUS_ADDRESS) it stays idle.
    TStatusWatch();

    // The accessibility bus's address while assistive technology is on; empty while it is off.
    [[nodiscard]] const std::string& Address() const { return FAddress; }

    // Reads what the session bus has (at most `budget` messages); true if it stopped with more.
    [[nodiscard]] bool Process(int budget);
    // Asks for the switches again if a signal said they changed without saying to what: at most
    // one question is out at a time, and the next one goes REFRESH_PAUSE after it at the earliest,
    // however many signals came meanwhile.
    void Refresh();
    [[nodiscard]] TBusPoll Poll() const;

private:
    struct TSwitches {
        bool IsEnabled = false;
        bool ScreenReaderEnabled = false;
    };

    void Watch();
    void OwnerChanged(std::string owner);
    void StatusAnswered(sd_bus_message* reply);
    void StatusChanged(sd_bus_message* signal);
    // Joins (asks for the address) or leaves as the switches say now.
    void Apply();
    // Reads the switches out of the dictionary of properties (a{sv}) at the message's position
    // into `switches`; false if it is no such dictionary or holds a switch that is not a boolean.
    [[nodiscard]] static bool ReadSwitches(sd_bus_message* message, TSwitches& switches);
    void AddressAnswered(sd_bus_message* reply);

    TBusHandle FSession;
    TSlot FConnected;
    TSlot FOwnerSignal;
    TSlot FStatusSignal;
    TPendingCall FOwnerQuery;
    TPendingCall FStatusQuery;
    TPendingCall FAddressQuery;
    // The unique name of the launcher that owns org.a11y.Bus, empty while nobody does.
    std::string FOwner;
    std::string FAddress;
    TSwitches FSwitches;
    bool FRefreshWanted = false;
    std::uint64_t FRefreshNotBefore = 0;  // CLOCK_MONOTONIC microseconds
    std::uint64_t FConnectDeadline = UINT64_MAX;  // until the session bus lets us in
};

} // namespace Fw
