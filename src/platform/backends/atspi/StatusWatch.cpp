#include "backends/atspi/StatusWatch.h"

#include <systemd/sd-bus.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace Fw {

namespace {

constexpr std::chrono::milliseconds STATUS_TIMEOUT{3000};
constexpr const char* LAUNCHER = "org.a11y.Bus";
constexpr const char* LAUNCHER_PATH = "/org/a11y/bus";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The session bus's address as the environment gives it, or the per-user bus socket. Never one
// that would start a bus (autolaunch:).
std::string SessionBusAddress()
{
    if (std::string address = Environment("DBUS_SESSION_BUS_ADDRESS"); !address.empty())
        return address;
    if (const std::string runtime = Environment("XDG_RUNTIME_DIR"); !runtime.empty()) {
        const std::string path = runtime + "/bus";
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return "unix:path=" + path;
    }
    return {};
}

} // namespace

TStatusWatch::TStatusWatch()
{
    if (std::string address = Environment("AT_SPI_BUS_ADDRESS"); IsPlainBusAddress(address)) {
        FAddress = std::move(address);
        return;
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
                                     FRefreshWanted = true;
                             });
    // Asking org.a11y.Bus anything while nobody owns it would have the session bus start the
    // launcher: who owns it is asked first, and every question goes to that owner alone.
    FConnected = OnConnected(bus, [this] {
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
    FOn = false;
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
    if (!IsBusOpen(FSession.get())) {
        // The session is over: nobody can reach us any more.
        FSession.reset();
        FAddress.clear();
    }
    return more;
}

void TStatusWatch::Refresh()
{
    if (!FSession)
        return;
    if (!FRefreshWanted || FStatusQuery.Pending() || FOwner.empty())
        return;
    FRefreshWanted = false;
    TMessageHandle call = NewMethodCall(FSession.get(), FOwner.c_str(), LAUNCHER_PATH, "org.freedesktop.DBus.Properties",
                                        "GetAll");
    if (call && sd_bus_message_append(call.get(), "s", "org.a11y.Status") >= 0)
        FStatusQuery.Start(FSession.get(), call.get(), STATUS_TIMEOUT,
                           [this](sd_bus_message* reply) { StatusAnswered(reply); });
}

void TStatusWatch::StatusAnswered(sd_bus_message* reply)
{
    // Any answer that is not the dictionary of booleans it should be counts as off.
    bool on = false;
    if (IsReplyOf(reply, "a{sv}") && sd_bus_message_enter_container(reply, 'a', "{sv}") > 0) {
        while (sd_bus_message_at_end(reply, 0) == 0 && sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
            const char* name = nullptr;
            const char* contents = nullptr;
            int value = 0;
            if (sd_bus_message_read(reply, "s", &name) < 0
                || sd_bus_message_peek_type(reply, nullptr, &contents) < 0)
                break;
            if (contents != nullptr && std::strcmp(contents, "b") == 0) {
                if (sd_bus_message_read(reply, "v", "b", &value) < 0)
                    break;
                if (value != 0 && (std::strcmp(name, "IsEnabled") == 0 || std::strcmp(name, "ScreenReaderEnabled") == 0))
                    on = true;
            } else if (sd_bus_message_skip(reply, "v") < 0) {
                break;
            }
            if (sd_bus_message_exit_container(reply) < 0)
                break;
        }
    }
    FOn = on;
    if (!on) {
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
    if (FOn && IsReplyOf(reply, "s") && sd_bus_message_read(reply, "s", &address) >= 0 && IsPlainBusAddress(address))
        FAddress = address;
}

} // namespace Fw
