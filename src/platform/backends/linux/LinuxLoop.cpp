#include "backends/linux/LinuxLoop.h"

#include "core/Exceptions.h"
#include "core/RuntimeFolder.h"
#include "core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Fw {

std::uint64_t NowUsec()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

int PollTimeoutMs(std::uint64_t deadlineUsec, std::uint64_t nowUsec)
{
    if (deadlineUsec == UINT64_MAX)
        return -1;
    if (deadlineUsec <= nowUsec)
        return 0;
    const std::uint64_t usec = deadlineUsec - nowUsec;
    const std::uint64_t ms = usec / 1000 + (usec % 1000 != 0 ? 1 : 0);
    return static_cast<int>(std::min<std::uint64_t>(ms, INT_MAX));
}

void WaitForAny(std::vector<TLoopPoll>& polls)
{
    std::vector<pollfd> fds;
    fds.reserve(polls.size());
    std::uint64_t deadline = UINT64_MAX;
    for (TLoopPoll& poll : polls) {
        poll.Ready = 0;
        fds.push_back({poll.Fd, poll.Events, 0});
        deadline = std::min(deadline, poll.DeadlineUsec);
    }
    if (::poll(fds.data(), fds.size(), PollTimeoutMs(deadline, NowUsec())) < 0)
        return;  // EINTR: the signal's descriptor is ready on the next turn
    for (std::size_t i = 0; i < polls.size(); ++i)
        polls[i].Ready = fds[i].revents;
}

namespace {

int SignalWrite = -1;

void OnTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!write(SignalWrite, &byte, 1);
    errno = saved;
}

} // namespace

TTerminationSignals::TTerminationSignals()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw EPlatformError(std::string("Cannot watch for termination signals: ") + std::strerror(errno) + ".");
    FRead = fds[0];
    SignalWrite = fds[1];
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    close(SignalWrite);
    close(FRead);
    SignalWrite = -1;
}

bool TTerminationSignals::Take()
{
    char bytes[64];
    bool any = false;
    while (read(FRead, bytes, sizeof bytes) > 0)
        any = true;
    return any;
}

bool TLinuxSession::FramePresented()
{
    if (FBridge)
        return false;
    FBridge = std::make_unique<TAtspiBridge>(FAppName);
    return true;
}

void TLinuxSession::AddPolls(std::vector<TLoopPoll>& polls) const
{
    if (!FBridge)
        return;
    for (const TBusPoll& bus : FBridge->Polls())
        polls.push_back({bus.Fd, bus.Events, bus.DeadlineUsec});
}

void TLinuxSession::Process()
{
    if (FBridge)
        FBridge->Process();
}

void TLinuxSession::Key(IAtspiWindow& window, const TAtspiKey& key, const std::optional<TKeyEvent>& event)
{
    if (FBridge && FBridge->WantsKeys() && FBridge->OfferKey(window, key, event))
        return;
    if (event)
        window.Events().KeyDown(*event);
}

void TLinuxSession::DiscardedKey(IAtspiWindow& window, const TAtspiKey& key)
{
    if (FBridge && FBridge->WantsKeys())
        FBridge->OfferDiscardedKey(window, key);
}

void TLinuxSession::Activation(IAtspiWindow& window, bool& focused, bool active)
{
    if (focused == active)
        return;
    focused = active;
    if (!active)
        window.Events().FocusLost();
    if (FBridge)
        FBridge->WindowActivated(window, active);
}

int DevicePixels(int dips, float scale)
{
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(dips) * scale)));
}

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A session bus address in D-Bus's escaping: every byte but [-0-9A-Za-z_/.*] as %XX.
std::string BusAddressOfPath(const std::string& path)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string address = "unix:path=";
    for (const unsigned char c : path) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'
            || c == '/' || c == '.' || c == '*')
            address += static_cast<char>(c);
        else
            address += {'%', HEX[c >> 4], HEX[c & 15]};
    }
    return address;
}

} // namespace

// libdbus, which libdecor's Cairo plugin uses, starts a session bus of its own (dbus-launch
// --autolaunch, through the X server) when the environment names none, no user bus exists and
// DISPLAY is set: that bus outlives the program, and waiting for it holds the first frame back by
// a third of a second. The user's bus is named whether it is there or not: libdbus connects to it
// or fails, and starts nothing. A runtime folder that is not the user's own, or that others may
// write to, is no place to look for it (another user could pose as the session there and be told
// every key): the program then names no bus at all (NO_SESSION_BUS).
void StartNoSessionBus()
{
    if (IsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const std::string folder = UserRuntimeFolder();
    if (folder.empty() && IsSet("XDG_RUNTIME_DIR"))
        Warn("XDG_RUNTIME_DIR \"" + std::string(std::getenv("XDG_RUNTIME_DIR"))
             + "\" is not a folder of the user's own that only the user may write to: no session bus is looked for "
               "there.");
    setenv("DBUS_SESSION_BUS_ADDRESS", folder.empty() ? NO_SESSION_BUS : BusAddressOfPath(folder + "/bus").c_str(), 1);
}

} // namespace Fw
