#include "backends/wayland/SessionBusProbe.h"

#include "core/SysUtils.h"

#include <systemd/sd-bus.h>

#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

namespace Fw {

struct TSessionBusProbe::TState {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;  // the thread has done asking
    bool Answered = false;  // and the bus answered, or could not be had (libdbus fails as fast)
};

namespace {

// An address that names no socket: connecting to it fails at once.
constexpr const char* NO_BUS = "unix:path=/dev/null/bus";

// Whether `address` is a single plain socket path that is not there: libdbus fails on it at once.
bool NamesAMissingSocket(std::string_view address)
{
    constexpr std::string_view PATH = "unix:path=";
    if (!address.starts_with(PATH) || address.find_first_of(";,%", PATH.size()) != std::string_view::npos)
        return false;
    struct stat info {};
    return stat(std::string(address.substr(PATH.size())).c_str(), &info) != 0 || !S_ISSOCK(info.st_mode);
}

// Asks the bus at `address` libdecor's question, until an answer (a reply or an error) or
// `deadline`. Returns false if the deadline came first.
bool Ask(const std::string& address, std::chrono::steady_clock::time_point deadline)
{
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return true;
    bool answered = false;
    bool late = false;
    sd_bus_slot* slot = nullptr;
    sd_bus_message* question = nullptr;
    const auto reply = [](sd_bus_message*, void* data, sd_bus_error*) {
        *static_cast<bool*>(data) = true;
        return 0;
    };
    // Without starting the portal where it does not run (the bus then answers at once that it
    // is not there): a portal slow to start is libdecor's to wait for, not a bus that is hung.
    if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0
        && sd_bus_message_new_method_call(bus, &question, "org.freedesktop.portal.Desktop",
                                          "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read")
               >= 0
        && sd_bus_message_set_auto_start(question, 0) >= 0
        && sd_bus_message_append(question, "ss", "org.gnome.desktop.interface", "cursor-theme") >= 0
        && sd_bus_call_async(bus, &slot, question, reply, &answered, 0) >= 0) {
        while (!answered) {
            const int processed = sd_bus_process(bus, nullptr);
            if (processed < 0)
                break;  // the bus went: libdbus fails on it as fast
            if (processed > 0)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                late = true;
                break;
            }
            if (sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0)
                break;
        }
    }
    sd_bus_message_unref(question);
    sd_bus_slot_unref(slot);
    sd_bus_close_unref(bus);
    return !late;
}

} // namespace

TSessionBusProbe::TSessionBusProbe(std::chrono::steady_clock::time_point deadline)
    : FStart(std::chrono::steady_clock::now()), FDeadline(deadline), FState(std::make_shared<TState>())
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0' || NamesAMissingSocket(address)) {
        FState->Finished = FState->Answered = true;
        return;
    }
    FAddress = address;
    FState->Answered = false;
    // A bus that does not answer in time is left to the thread, which ends at the deadline.
    std::thread([state = FState, address = FAddress, deadline] {
        const bool answered = Ask(address, deadline);
        std::lock_guard<std::mutex> lock(state->Lock);
        state->Finished = true;
        state->Answered = answered;
        state->Done.notify_all();
    }).detach();
}

TSessionBusProbe::~TSessionBusProbe() = default;

bool TSessionBusProbe::Answered()
{
    std::unique_lock<std::mutex> lock(FState->Lock);
    FState->Done.wait_until(lock, FDeadline, [this] { return FState->Finished; });
    return FState->Finished && FState->Answered;
}

void TSessionBusProbe::GiveUp() const
{
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - FStart).count();
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(waited) / 1000);
    Warn("the session bus \"" + FAddress + "\" (DBUS_SESSION_BUS_ADDRESS) did not answer within " + seconds
         + " s: the program goes on without it (no desktop cursor settings, no accessibility).");
    setenv("DBUS_SESSION_BUS_ADDRESS", NO_BUS, 1);
}

} // namespace Fw
