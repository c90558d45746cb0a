#pragma once

// A D-Bus connection as the AT-SPI bridge uses it, on sd-bus: opened without waiting, driven by
// the UI thread's loop, and spoken to only in ways that never wait for the other side (calls
// are asynchronous with a time limit, signals are written as far as the socket takes them).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace Fw {

struct TBusUnref {
    void operator()(sd_bus* bus) const;
};
struct TMessageUnref {
    void operator()(sd_bus_message* message) const;
};
struct TSlotUnref {
    void operator()(sd_bus_slot* slot) const;
};
using TBusHandle = std::unique_ptr<sd_bus, TBusUnref>;
using TMessageHandle = std::unique_ptr<sd_bus_message, TMessageUnref>;
// A registration (an object table, a signal match, a pending call): dropping it undoes it, and a
// pending call's handler is then never called.
using TSlot = std::unique_ptr<sd_bus_slot, TSlotUnref>;

// What the socket watcher waits for on a connection: its socket, the poll events, and the
// CLOCK_MONOTONIC time (microseconds) by which the connection must be processed anyway.
struct TBusPoll {
    int Fd = -1;
    short Events = 0;
    std::uint64_t DeadlineUsec = UINT64_MAX;
};

// CLOCK_MONOTONIC in microseconds, the clock of sd-bus's deadlines.
[[nodiscard]] std::uint64_t MonotonicUsec();

// Only the transports a bus is reached by here: a local socket, or TCP to a numeric address and
// port. An address that a caller on the bus hands us is never one that starts a program
// (unixexec:, autolaunch:), nor one whose host or port is a name: resolving it would wait, on the
// UI thread, for a resolver that may never answer.
[[nodiscard]] bool IsPlainBusAddress(std::string_view address);
// Says on standard error, in one line, that the bus address `address` that `source` gave is not
// used (IsPlainBusAddress). The same address from the same source, refused again, is not said
// again.
void WarnRefusedBusAddress(std::string_view source, std::string_view address);

// Starts connecting to the message bus at `address` and returns at once; nullptr if the address
// is not a plain one or cannot be used. The connection introduces itself to the bus as it is
// processed (OnConnected says when that is done).
[[nodiscard]] TBusHandle OpenBus(const std::string& address);

// Reads, dispatches and writes what the connection has, at most `budget` messages; true if it
// stopped with more to do. A connection that broke is closed (see IsBusOpen).
[[nodiscard]] bool ProcessBus(sd_bus* bus, int budget);
[[nodiscard]] bool IsBusOpen(sd_bus* bus);
// Our unique name on the bus once the bus has answered our Hello; empty before.
[[nodiscard]] std::string UniqueName(sd_bus* bus);
[[nodiscard]] TBusPoll PollOf(sd_bus* bus);

// Called on the UI thread, from ProcessBus, with the reply (an error reply included: a call that
// timed out or could not be delivered gets one made up by sd-bus).
using TReplyHandler = std::function<void(sd_bus_message* reply)>;
using TSignalHandler = std::function<void(sd_bus_message* signal)>;

// Sends `call` and returns; `done` gets the reply or the error within `timeout`. A null slot if
// the call could not be sent (done is then not called).
[[nodiscard]] TSlot CallAsync(sd_bus* bus, sd_bus_message* call, std::chrono::milliseconds timeout, TReplyHandler done);
// A call whose answer is awaited: pending from Start until its handler has run, or Cancel.
class TPendingCall {
public:
    // Sends `call` (cancelling one still pending); `done` gets the answer as CallAsync's does.
    void Start(sd_bus* bus, sd_bus_message* call, std::chrono::milliseconds timeout, TReplyHandler done);
    [[nodiscard]] bool Pending() const { return FSlot && !*FAnswered; }
    void Cancel() { FSlot.reset(); }

private:
    TSlot FSlot;
    std::shared_ptr<bool> FAnswered = std::make_shared<bool>(false);
};

// Calls `done` with each message that matches match rule `rule`; the bus is asked to route them
// to us without our waiting for its answer.
[[nodiscard]] TSlot AddMatch(sd_bus* bus, const char* rule, TSignalHandler done);
// Calls `changed` with the new owner (empty: none) each time the bus says that bus name `name`
// changed hands.
[[nodiscard]] TSlot WatchOwner(sd_bus* bus, const std::string& name, std::function<void(std::string owner)> changed);
// Calls `done` once the connection has introduced itself to the bus.
[[nodiscard]] TSlot OnConnected(sd_bus* bus, std::function<void()> done);

// A method call; it has the bus start the service it is for only where `autoStart` says so.
[[nodiscard]] TMessageHandle NewMethodCall(sd_bus* bus, const char* destination, const char* path, const char* iface,
                                           const char* member, bool autoStart = false);
// The sender of `message`, empty if it has none.
[[nodiscard]] std::string SenderOf(sd_bus_message* message);
// Whether `reply` is a method return whose body has signature `signature`.
[[nodiscard]] bool IsReplyOf(sd_bus_message* reply, const char* signature);

// `text` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD, and NUL
// bytes dropped: D-Bus carries nothing else, and sd-bus refuses to build a message with it.
[[nodiscard]] std::string ValidUtf8(std::string_view text);

} // namespace Fw
