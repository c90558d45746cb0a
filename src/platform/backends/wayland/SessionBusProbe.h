#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace Fw {

// Whether the session bus answers, asked off the UI thread with a deadline. libdecor's Cairo
// plugin asks the bus (through libdbus) for the desktop's cursor settings the first time a
// pointer comes near the window, and waits for its answer without a limit: a bus that accepts
// and never answers would keep the window from ever being drawn. The probe asks the bus the same
// question (the portal's org.gnome.desktop.interface cursor-theme, without starting the portal);
// where no answer, not even an error, comes in time, the bus is given up for the process (GiveUp).
class TSessionBusProbe {
public:
    // Starts asking the bus that DBUS_SESSION_BUS_ADDRESS names, if it names one whose socket is
    // there, on a thread of its own that ends by `deadline` (or after the name of a host is
    // resolved, which no deadline bounds).
    explicit TSessionBusProbe(std::chrono::steady_clock::time_point deadline);
    ~TSessionBusProbe();
    TSessionBusProbe(const TSessionBusProbe&) = delete;
    TSessionBusProbe& operator=(const TSessionBusProbe&) = delete;

    // Waits until the bus has answered or refused, or the deadline has passed. Returns false if
    // it was asked and did not answer in time.
    [[nodiscard]] bool Answered();
    // Names a bus that is not there in DBUS_SESSION_BUS_ADDRESS, so that libdbus (libdecor) and
    // the accessibility bridge fail at once instead of waiting on it, and says so in one line on
    // standard error, with the address given up.
    void GiveUp() const;

    struct TState;

private:
    std::string FAddress;
    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FDeadline;
    std::shared_ptr<TState> FState;  // shared with the thread, which may outlive the probe
};

} // namespace Fw
