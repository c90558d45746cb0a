#include "backends/atspi/StatusWatch.h"

#include "core/RuntimeFolder.h"
#include "core/SysUtils.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fw {

namespace {

constexpr std::chrono::milliseconds STATUS_TIMEOUT{3000};
// A session bus that has not let us in by then (it accepts and never answers) is given up.
constexpr std::uint64_t SESSION_ANSWER_USEC = 5000000;
constexpr std::uint64_t REFRESH_PAUSE_USEC = 250000;
constexpr const char* LAUNCHER = "org.a11y.Bus";
constexpr const char* LAUNCHER_PATH = "/org/a11y/bus";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The session bus's address as the environment gives it, or the per-user bus socket in the user's
// own runtime folder (which OpenBus leaves alone where it is not there; a folder that others may
// write to is no place to look for it). Never one that would start a bus (autolaunch:), nor one
// that names a host.
std::string SessionBusAddress()
{
    if (std::string address = Environment("DBUS_SESSION_BUS_ADDRESS"); !address.empty()) {
        if (address == NO_SESSION_BUS)
            return {};
        if (!IsPlainBusAddress(address)) {
            WarnRefusedBusAddress("DBUS_SESSION_BUS_ADDRESS", address);
            return {};
        }
        return address;
    }
    if (const std::string runtime = UserRuntimeFolder(); !runtime.empty())
        return "unix:path=" + runtime + "/bus";
    return {};
}

bool IsSwitch(const char* name)
{
    return std::strcmp(name, "IsEnabled") == 0 || std::strcmp(name, "ScreenReaderEnabled") == 0;
}

} // namespace

bool TStatusWatch::ReadSwitches(sd_bus_message* message, TSwitches& switches)
{
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
        return false;
    while (sd_bus_message_at_end(message, 0) == 0) {
        const char* name = nullptr;
        const char* contents = nullptr;
        if (sd_bus_message_enter_container(message, 'e', "sv") <= 0 || sd_bus_message_read(message, "s", &name) < 0
            || sd_bus_message_peek_type(message, nullptr, &contents) < 0)
            return false;
        if (IsSwitch(name)) {
            int value = 0;
            if (contents == nullptr || std::strcmp(contents, "b") != 0 || sd_bus_message_read(message, "v", "b", &value) < 0)
                return false;
            (std::strcmp(name, "IsEnabled") == 0 ? switches.IsEnabled : switches.ScreenReaderEnabled) = value != 0;
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return false;
        }
        if (sd_bus_message_exit_container(message) < 0)
            return false;
    }
    return sd_bus_message_exit_container(message) >= 0;
}

TStatusWatch::TStatusWatch()
{
    // One that is refused is said so, and the desktop's accessibility bus is looked for instead.
    if (std::string address = Environment("AT_SPI_BUS_ADDRESS"); IsPlainBusAddress(address)) {
        FAddress = std::move(address);
        return;
    } else if (!address.empty()) {
        WarnRefusedBusAddress("AT_SPI_BUS_ADDRESS", address);
    }
    FSession = OpenBus(SessionBusAddress());
    if (FSession)
        Watch();
}

void TStatusWatch::Watch()
{
    sd_bus* bus = FSession.get();
    // Told when a launcher comes or goes, and when its switches change; the bus routes the second
    // only from the owner of org.a11y.Bus, and a signal sent to us directly is checked again.
    FOwnerSignal = WatchOwner(bus, LAUNCHER, [this](std::string owner) { OwnerChanged(std::move(owner)); });
    FStatusSignal = AddMatch(bus,
                             "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                             "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                             "arg0='org.a11y.Status'",
                             [this](sd_bus_message* signal) {
                                 if (!FOwner.empty() && SenderOf(signal) == FOwner)
                                     StatusChanged(signal);
                             });
    // Asking org.a11y.Bus anything while nobody owns it would have the session bus start the
    // launcher: who owns it is asked first, and every question goes to that owner alone.
    FConnectDeadline = MonotonicUsec() + SESSION_ANSWER_USEC;
    FConnected = OnConnected(bus, [this] {
        FConnectDeadline = UINT64_MAX;
        TMessageHandle call = NewMethodCall(FSession.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetNameOwner");
        if (call && sd_bus_message_append(call.get(), "s", LAUNCHER) >= 0)
            FOwnerQuery.Start(FSession.get(), call.get(), STATUS_TIMEOUT, [this](sd_bus_message* reply) {
                const char* owner = nullptr;
                if (IsReplyOf(reply, "s") && sd_bus_message_read(reply, "s", &owner) >= 0)
                    OwnerChanged(owner);
            });
    });
}

void TStatusWatch::OwnerChanged(std::string owner)
{
    FOwner = std::move(owner);
    FSwitches = {};
    FAddress.clear();
    FStatusQuery.Cancel();
    FAddressQuery.Cancel();
    FRefreshWanted = !FOwner.empty();
}

bool TStatusWatch::Process(int budget)
{
    if (!FSession)
        return false;
    const bool more = ProcessBus(FSession.get(), budget);
    if (IsBusOpen(FSession.get()) && MonotonicUsec() >= FConnectDeadline) {
        Warn("the session bus (DBUS_SESSION_BUS_ADDRESS) does not answer: screen readers cannot find the program.");
        FSession.reset();
        FAddress.clear();
        return false;
    }
    if (!IsBusOpen(FSession.get())) {
        // The session is over: nobody can reach us any more.
        FSession.reset();
        FAddress.clear();
    }
    return more;
}

TBusPoll TStatusWatch::Poll() const
{
    TBusPoll poll = PollOf(FSession.get());
    if (FSession)
        poll.DeadlineUsec = std::min(poll.DeadlineUsec, FConnectDeadline);
    // Only a question that Refresh would ask is a deadline: one it must hold back would have the
    // loop come round for nothing until the answer came.
    if (FRefreshWanted && !FStatusQuery.Pending() && !FOwner.empty())
        poll.DeadlineUsec = std::min(poll.DeadlineUsec, FRefreshNotBefore);
    return poll;
}

void TStatusWatch::Refresh()
{
    if (!FSession || !FRefreshWanted || FStatusQuery.Pending() || FOwner.empty() || MonotonicUsec() < FRefreshNotBefore)
        return;
    FRefreshWanted = false;
    FRefreshNotBefore = MonotonicUsec() + REFRESH_PAUSE_USEC;
    TMessageHandle call = NewMethodCall(FSession.get(), FOwner.c_str(), LAUNCHER_PATH, "org.freedesktop.DBus.Properties",
                                        "GetAll");
    if (call && sd_bus_message_append(call.get(), "s", "org.a11y.Status") >= 0)
        FStatusQuery.Start(FSession.get(), call.get(), STATUS_TIMEOUT,
                           [this](sd_bus_message* reply) { StatusAnswered(reply); });
}

void TStatusWatch::StatusAnswered(sd_bus_message* reply)
{
    // Any answer that is not the dictionary of booleans it should be counts as off.
    TSwitches switches;
    if (!IsReplyOf(reply, "a{sv}") || !ReadSwitches(reply, switches))
        switches = {};
    FSwitches = switches;
    Apply();
}

void TStatusWatch::StatusChanged(sd_bus_message* signal)
{
    // The signal says what changed: it is read, not asked about again, so that a flood of them
    // asks nothing. Only a switch it cannot read or names as changed without its value is asked for.
    const char* iface = nullptr;
    TSwitches switches = FSwitches;
    if (sd_bus_message_read(signal, "s", &iface) < 0 || std::strcmp(iface, "org.a11y.Status") != 0)
        return;
    if (!ReadSwitches(signal, switches)) {
        FRefreshWanted = true;
        return;
    }
    FSwitches = switches;
    if (sd_bus_message_enter_container(signal, 'a', "s") > 0) {
        const char* name = nullptr;
        while (sd_bus_message_at_end(signal, 0) == 0 && sd_bus_message_read(signal, "s", &name) > 0)
            FRefreshWanted |= IsSwitch(name);
    }
    Apply();
}

void TStatusWatch::Apply()
{
    if (!FSwitches.IsEnabled && !FSwitches.ScreenReaderEnabled) {
        FAddress.clear();
        FAddressQuery.Cancel();
        return;
    }
    if (!FAddress.empty() || FAddressQuery.Pending())
        return;
    TMessageHandle call = NewMethodCall(FSession.get(), FOwner.c_str(), LAUNCHER_PATH, LAUNCHER, "GetAddress");
    if (call)
        FAddressQuery.Start(FSession.get(), call.get(), STATUS_TIMEOUT,
                            [this](sd_bus_message* answer) { AddressAnswered(answer); });
}

void TStatusWatch::AddressAnswered(sd_bus_message* reply)
{
    const char* address = nullptr;
    // An address the launcher gives is used only if it is a plain one: never a program to run.
    const bool on = FSwitches.IsEnabled || FSwitches.ScreenReaderEnabled;
    if (!on || !IsReplyOf(reply, "s") || sd_bus_message_read(reply, "s", &address) < 0)
        return;
    if (IsPlainBusAddress(address))
        FAddress = address;
    else
        WarnRefusedBusAddress("the accessibility bus launcher's GetAddress", address);
}

} // namespace Fw
