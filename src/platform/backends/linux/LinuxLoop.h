#pragma once

// What both Linux platform halves (x11/, wayland/) share under their protocols: one poll loop that
// owns every descriptor the process waits on (the display connection, the accessibility buses,
// the termination signals) with the deadlines they give, the key path to the screen reader and on
// to the window, accessibility started once the first frame is on the screen, window activation,
// and the session bus default. Each half only translates its protocol into these calls. The state
// here is plain: the tests drive it without a display server.

#include "backends/atspi/AtspiBridge.h"
#include "seam/Input.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace Fw {

// One thing the loop waits for: a descriptor's poll events (Fd -1: none) and a CLOCK_MONOTONIC
// deadline in microseconds (UINT64_MAX: none). Ready is set by WaitForAny.
struct TLoopPoll {
    int Fd = -1;
    short Events = 0;
    std::uint64_t DeadlineUsec = UINT64_MAX;
    short Ready = 0;
};

// The poll(2) timeout in milliseconds that ends no later than `deadlineUsec`, seen at `nowUsec`:
// -1 for no deadline, 0 for one that has passed, else rounded up (a wait that ends before its
// deadline would only spin).
[[nodiscard]] int PollTimeoutMs(std::uint64_t deadlineUsec, std::uint64_t nowUsec);

// Waits until a descriptor of `polls` is ready or the earliest deadline has come, and sets each
// one's Ready. A signal that interrupts the wait ends it too (its descriptor then says why).
void WaitForAny(std::vector<TLoopPoll>& polls);

// SIGTERM and SIGINT as a descriptor of the loop: a user's or a session's request to end, answered
// as closing every window (exit code 0), never as a kill in the middle of a paint.
class TTerminationSignals {
public:
    // Raises EPlatformError if no pipe can be had.
    TTerminationSignals();
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    [[nodiscard]] TLoopPoll Poll() const { return {FRead, POLLIN}; }
    // Whether a signal came since the last call.
    [[nodiscard]] bool Take();

private:
    int FRead = -1;
};

// The policy both halves share: the accessibility bridge (started once the first frame is on the
// screen, so that start-up waits for no bus), each key offered to the screen reader before its
// window has it, and a window's activation.
class TLinuxSession {
public:
    explicit TLinuxSession(std::string appName) : FAppName(std::move(appName)) {}

    // The bridge while accessibility runs, else null.
    [[nodiscard]] TAtspiBridge* Bridge() const { return FBridge.get(); }
    // A frame is on the screen. The first starts the bridge and returns true: the caller then
    // offers its windows to Bridge().
    [[nodiscard]] bool FramePresented();
    // Adds what the bridge waits for, and Process's deadline, to `polls`.
    void AddPolls(std::vector<TLoopPoll>& polls) const;
    // Serves the buses; called on every turn of the loop after the wait.
    void Process();

    // A key press or release on `window`: offered to a screen reader that listens first, then
    // `event` (a press's) goes to the window's KeyDown, now or once the screen reader lets it go.
    void Key(IAtspiWindow& window, const TAtspiKey& key, const std::optional<TKeyEvent>& event);
    // A key that `window` will never have (made while a handler ran, dropped with the input that
    // queued meanwhile): the screen reader hears it all the same, as its own commands may be.
    void DiscardedKey(IAtspiWindow& window, const TAtspiKey& key);
    // `window` gained or lost the keyboard focus of the desktop; `focused` is the window's record
    // of it. Losing it ends what the pointer or keys held in the window (FocusLost); both are told
    // to assistive technology.
    void Activation(IAtspiWindow& window, bool& focused, bool active);

private:
    std::string FAppName;
    std::unique_ptr<TAtspiBridge> FBridge;
};

// The window's size in device pixels for a size in device-independent pixels at `scale`: also its
// minimum, which the window system is told, so that the form always has the room it is laid out in.
[[nodiscard]] int DevicePixels(int dips, float scale);

// Where the environment names no session bus, names the user's own ($XDG_RUNTIME_DIR/bus) so
// that no library starts one (libdbus's autolaunch outlives the program). Before any library runs.
void StartNoSessionBus();

// CLOCK_MONOTONIC in microseconds.
[[nodiscard]] std::uint64_t NowUsec();

} // namespace Fw
