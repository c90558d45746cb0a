/*
 * Wraps sd-bus for a loop that must not block. An address is first checked as text, OpenBus then
 * starts the connection, and from there PollOf tells the loop what to wait for while ProcessBus
 * reads, dispatches and writes. Replies and signals reach their C++ callbacks through
 * heap-allocated std::function objects that belong to the slot handed to the caller, so dropping
 * the slot ends the callback and frees it. Failures of sd-bus come back as null handles, false or
 * empty strings.
 */
#include "backends/atspi/Bus.h"

#include "core/SysUtils.h"
#include "core/Utf8.h"

#include <systemd/sd-bus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace Fw {

void TBusUnref::operator()(sd_bus* bus) const
{
    // Closed without flushing: a flush waits for the other side to take what is queued.
    sd_bus_close_unref(bus);
}

void TMessageUnref::operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
void TSlotUnref::operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }

std::uint64_t MonotonicUsec()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds, the rest cut off: 2 s and 5,000,999 ns give 2,005,000.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

namespace {

// The value of key `key` in the entry's "key=value,key=value" part; nullopt where it has none.
std::optional<std::string_view> ValueOf(std::string_view pairs, std::string_view key)
{
    // The bound is <= so that an empty last part is still visited; after the last pair start is
    // size + 1, which ends the loop.
    for (std::size_t start = 0; start <= pairs.size();) {
        const std::size_t end = std::min(pairs.find(',', start), pairs.size());
        const std::string_view pair = pairs.substr(start, end - start);
        if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=')
            return pair.substr(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

// A TCP entry's host and port as numbers, so that connecting resolves nothing: an IPv4 or IPv6
// address as inet_pton reads it (escaped text, %XX, is refused rather than unescaped), a port of
// digits alone.
bool IsNumericTcp(std::string_view pairs)
{
    const std::optional<std::string_view> host = ValueOf(pairs, "host");
    const std::optional<std::string_view> port = ValueOf(pairs, "port");
    // Five digits are enough for the highest port, 65535.
    if (!host || !port || port->empty() || port->size() > 5
        || port->find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // inet_pton needs a terminated string, which a view into the middle of the address is not.
    const std::string text(*host);
    // Sized for IPv6, the larger of the two, so one buffer serves both attempts; only whether the
    // text parses matters, not the bytes.
    unsigned char numeric[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), numeric) == 1 || inet_pton(AF_INET6, text.c_str(), numeric) == 1;
}

} // namespace

bool IsPlainBusAddress(std::string_view address)
{
    if (address.empty())
        return false;
    // An address may list several entries separated by ';', and sd-bus may try any of them, so one
    // refused entry refuses the whole list: "unix:path=/a;tcp:host=localhost,port=1" fails on its
    // second. An empty entry, as after a trailing ';', is refused too.
    for (std::size_t start = 0; start <= address.size();) {
        const std::size_t end = std::min(address.find(';', start), address.size());
        const std::string_view entry = address.substr(start, end - start);
        if (entry.starts_with("tcp:")) {
            if (!IsNumericTcp(entry.substr(4)))
                return false;
        } else if (!entry.starts_with("unix:")) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void WarnRefusedBusAddress(std::string_view source, std::string_view address)
{
    // Only the latest refusal is remembered: the same one twice running is said once, but A, B, A
    // is said three times.
    static std::string last;
    const std::string said = std::string(source) + '\n' + std::string(address);
    if (said == last)
        return;
    last = said;
    // Shown on one line: Warn escapes what a terminal would act on, but keeps line breaks.
    std::string shown;
    for (const char c : address.substr(0, 200))
        shown += c == '\n' || c == '\r' ? std::string("\\x") + (c == '\n' ? "0a" : "0d") : std::string(1, c);
    if (address.size() > 200)
        shown += "...";
    Warn("the bus address \"" + shown + "\" (" + std::string(source)
         + ") is not used: only local sockets (unix:) and TCP to a numeric address and port are; the program goes on "
           "without assistive technology.");
}

namespace {

// Whether every entry of `address` names a socket file by a plain path (no escapes, no other
// keys) and none of those files is there. Connecting would fail at once; sd-bus would first page
// in much of its own code for it (half a megabyte), a cost for every program started without a
// session bus.
bool NamesOnlyMissingSockets(std::string_view address)
{
    constexpr std::string_view PATH = "unix:path=";
    for (std::size_t start = 0; start <= address.size();) {
        const std::size_t end = std::min(address.find(';', start), address.size());
        const std::string_view entry = address.substr(start, end - start);
        // An entry that stat cannot judge from its text alone, TCP included, answers false, which
        // leaves the attempt to sd-bus.
        if (!entry.starts_with(PATH) || entry.find_first_of(",%", PATH.size()) != std::string_view::npos)
            return false;
        struct stat info {};
        // A file that is there but is no socket counts as missing, and so does a path that stat
        // cannot reach.
        if (stat(std::string(entry.substr(PATH.size())).c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

TBusHandle OpenBus(const std::string& address)
{
    if (!IsPlainBusAddress(address) || NamesOnlyMissingSockets(address))
        return {};
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0)
        return {};
    // Owned from here on, so that the failure return below releases the connection.
    TBusHandle bus(raw);
    // These settings must come before sd_bus_start. Being a bus client makes sd-bus send the Hello
    // that earns a unique name; the connected signal is what OnConnected listens for.
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0
        || sd_bus_set_connected_signal(raw, 1) < 0 || sd_bus_start(raw) < 0)
        return {};
    return bus;
}

bool ProcessBus(sd_bus* bus, int budget)
{
    for (int done = 0; done < budget; ++done) {
        // Each call does one step at most: positive means something was done, 0 that nothing is
        // left. With a budget of 3 and two steps waiting, the third call gives 0 and the result is
        // false.
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) {
            sd_bus_close(bus);
            return false;
        }
        if (r == 0)
            return false;
    }
    // The budget is spent and sd-bus may hold messages it has already read, for which the socket
    // would not wake the loop; the caller has to come back without waiting for it.
    return true;
}

bool IsBusOpen(sd_bus* bus)
{
    return bus != nullptr && sd_bus_is_open(bus) > 0;
}

std::string UniqueName(sd_bus* bus)
{
    // Asked before the bus has answered, sd-bus would wait for the answer.
    const char* name = nullptr;
    if (bus == nullptr || sd_bus_is_ready(bus) <= 0 || sd_bus_get_unique_name(bus, &name) < 0 || name == nullptr)
        return {};
    return name;
}

TBusPoll PollOf(sd_bus* bus)
{
    TBusPoll poll;
    // The default poll has descriptor -1, which poll(2) ignores, and no deadline, so a closed
    // connection never wakes the loop.
    if (!IsBusOpen(bus))
        return poll;
    const int fd = sd_bus_get_fd(bus);
    const int events = sd_bus_get_events(bus);
    if (fd < 0 || events < 0)
        return poll;
    poll.Fd = fd;
    poll.Events = static_cast<short>(events);
    std::uint64_t deadline = UINT64_MAX;
    // An absolute time on the clock of MonotonicUsec, not a duration; it stays UINT64_MAX when no
    // timeout is set.
    if (sd_bus_get_timeout(bus, &deadline) >= 0)
        poll.DeadlineUsec = deadline;
    return poll;
}

namespace {

// sd-bus keeps the handler as void*; the template restores its type so that the right destructor
// runs.
template <class F>
void DeleteHandler(void* handler)
{
    delete static_cast<F*>(handler);
}

int RunReplyHandler(sd_bus_message* reply, void* handler, sd_bus_error*)
{
    (*static_cast<TReplyHandler*>(handler))(reply);
    return 0;
}

int RunSignalHandler(sd_bus_message* signal, void* handler, sd_bus_error*)
{
    (*static_cast<TSignalHandler*>(handler))(signal);
    // Zero lets sd-bus go on to other matches for the same signal; another value would stop it
    // here.
    return 0;
}

// A bus that refuses a match leaves the connection as it was: the signals just do not come.
int IgnoreMatchAnswer(sd_bus_message*, void*, sd_bus_error*)
{
    return 0;
}

} // namespace

TSlot CallAsync(sd_bus* bus, sd_bus_message* call, std::chrono::milliseconds timeout, TReplyHandler done)
{
    auto handler = std::make_unique<TReplyHandler>(std::move(done));
    sd_bus_slot* slot = nullptr;
    const auto usec = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    // Until the slot exists the unique_ptr owns the handler, so a failed send frees it. Afterwards
    // the slot's destroy callback does, which is why release comes only after that is set.
    if (sd_bus_call_async(bus, &slot, call, &RunReplyHandler, handler.get(), usec) < 0)
        return {};
    sd_bus_slot_set_destroy_callback(slot, &DeleteHandler<TReplyHandler>);
    handler.release();
    return TSlot(slot);
}

void TPendingCall::Start(sd_bus* bus, sd_bus_message* call, std::chrono::milliseconds timeout, TReplyHandler done)
{
    // Dropping the old slot first keeps the earlier handler from running once a new call has
    // begun.
    FSlot.reset();
    FAnswered = std::make_shared<bool>(false);
    // The flag is set before done runs, so done already sees Pending() as false. If the call
    // cannot be sent, FSlot is null and Pending() is false as well.
    FSlot = CallAsync(bus, call, timeout, [answered = FAnswered, done = std::move(done)](sd_bus_message* reply) {
        *answered = true;
        done(reply);
    });
}

TSlot AddMatch(sd_bus* bus, const char* rule, TSignalHandler done)
{
    auto handler = std::make_unique<TSignalHandler>(std::move(done));
    sd_bus_slot* slot = nullptr;
    // Without a handler for the bus's answer, sd-bus would close the connection when a match is
    // refused; IgnoreMatchAnswer prevents that.
    if (sd_bus_add_match_async(bus, &slot, rule, &RunSignalHandler, &IgnoreMatchAnswer, handler.get()) < 0)
        return {};
    sd_bus_slot_set_destroy_callback(slot, &DeleteHandler<TSignalHandler>);
    handler.release();
    return TSlot(slot);
}

TSlot WatchOwner(sd_bus* bus, const std::string& name, std::function<void(std::string owner)> changed)
{
    const std::string rule = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" + name + "'";
    return AddMatch(bus, rule.c_str(), [name, changed = std::move(changed)](sd_bus_message* signal) {
        const char* changedName = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        // The body is name, old owner, new owner: (name, ":1.5", "") means the name was given up,
        // and changed gets an empty string.
        if (SenderOf(signal) == "org.freedesktop.DBus"
            && sd_bus_message_read(signal, "sss", &changedName, &oldOwner, &newOwner) >= 0 && changedName == name)
            changed(newOwner);
    });
}

TSlot OnConnected(sd_bus* bus, std::function<void()> done)
{
    // This signal is made by sd-bus inside the process, not sent by the bus, and only because
    // OpenBus asked for it.
    return AddMatch(bus, "type='signal',sender='org.freedesktop.DBus.Local',interface='org.freedesktop.DBus.Local',"
                         "member='Connected'",
                    [done = std::move(done)](sd_bus_message*) { done(); });
}

TMessageHandle NewMethodCall(sd_bus* bus, const char* destination, const char* path, const char* iface,
                             const char* member, bool autoStart)
{
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, destination, path, iface, member) < 0)
        return {};
    TMessageHandle call(raw);
    // sd-bus allows auto-start by default, so it is set either way; with it off, a call to a
    // service that is not running gets an error reply.
    sd_bus_message_set_auto_start(raw, autoStart ? 1 : 0);
    return call;
}

std::string SenderOf(sd_bus_message* message)
{
    const char* sender = sd_bus_message_get_sender(message);
    return sender != nullptr ? sender : "";
}

bool IsReplyOf(sd_bus_message* reply, const char* signature)
{
    return reply != nullptr && !sd_bus_message_is_method_error(reply, nullptr)
           && sd_bus_message_has_signature(reply, signature) > 0;
}

std::string ValidUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        const TUtf8Char c = DecodeUtf8(text);
        if (c.Length == 0) {
            // Each bad byte turns into the three bytes of U+FFFD, and removing one byte keeps the
            // loop moving. "a", 0xFF, NUL, "b" becomes "a", U+FFFD, "b".
            valid += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (c.Code != 0)
            valid.append(text.substr(0, c.Length));
        text.remove_prefix(c.Length);
    }
    return valid;
}

} // namespace Fw
