#pragma once

#include "backends/atspi/Bus.h"
#include "seam/Backend.h"
#include "seam/Input.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Fw {

// A window as the AT-SPI bridge needs it: its tree and where its pixels are.
class IAtspiWindow {
public:
    virtual ~IAtspiWindow() = default;
    [[nodiscard]] virtual IWindowEvents& Events() = 0;
    // Device pixels per device-independent pixel.
    [[nodiscard]] virtual float Scale() const = 0;
    // The client area's top-left on the screen, in device pixels; false where the window system
    // does not say (Wayland), and extents on the screen are then given relative to the window.
    [[nodiscard]] virtual bool ScreenOrigin(int& x, int& y) const = 0;
};

// A key press or release as the registry's device event controller hands it to a screen reader:
// the X keycode and keysym (on Wayland, xkbcommon's: the evdev code + 8), the modifier mask (X's
// bits: Shift 1, Lock 2, Control 4, Mod1 8 ...), the event's time in milliseconds, and the text
// the key types (IsText) or else its keysym's name.
struct TAtspiKey {
    bool Pressed = true;
    std::uint32_t Keycode = 0;
    std::uint32_t Keysym = 0;
    std::uint32_t Modifiers = 0;
    std::uint32_t Time = 0;
    std::string Text;
    bool IsText = false;
};

// The program's windows offered to assistive technology over AT-SPI2, spoken on D-Bus with sd-bus.
// It watches the session bus for org.a11y.Status and joins the accessibility bus only while
// IsEnabled or ScreenReaderEnabled is on (or at once where AT_SPI_BUS_ADDRESS names it); it never
// starts a bus or a bus launcher, and never waits for a bus on the UI thread. It has no thread:
// the platform's loop waits on the sockets and deadlines that Polls gives (a kept key's bound
// among them), and calls Process once one is ready or due; every message is read and answered
// there, on the UI thread.
class TAtspiBridge {
public:
    // Without a session bus the bridge stays idle; it raises nothing.
    explicit TAtspiBridge(std::string appName);
    ~TAtspiBridge();
    TAtspiBridge(const TAtspiBridge&) = delete;
    TAtspiBridge& operator=(const TAtspiBridge&) = delete;

    // Windows are offered from AddWindow until RemoveWindow; `window` outlives that span. `active`:
    // whether it has the keyboard focus of the desktop now.
    void AddWindow(IAtspiWindow& window, bool active);
    void RemoveWindow(IAtspiWindow& window);
    // The window gained or lost the keyboard focus of the desktop (window:activate, :deactivate).
    void WindowActivated(IAtspiWindow& window, bool active);

    // Whether a screen reader listens for keys now; the platform half need only gather a key's
    // details (OfferKey) while it does.
    [[nodiscard]] bool WantsKeys() const;
    // Offers a key press or release on `window` to the screen reader before the window has it.
    // True if the bridge keeps it: it hands `event` (a press's) to the window's KeyDown itself
    // once the screen reader has let the key go, keys in the order they came. False: the caller
    // hands it on now.
    [[nodiscard]] bool OfferKey(IAtspiWindow& window, const TAtspiKey& key, const std::optional<TKeyEvent>& event);

    // Offers a key press or release that `window` will never have (input discarded when a run ends)
    // to the screen reader: the registry hears it as it hears every key, so that what the screen
    // reader takes for itself is its own, and nothing is handed to the window. Nothing waits for it.
    void OfferDiscardedKey(IAtspiWindow& window, const TAtspiKey& key);

    // Reads and answers what the buses have sent, then hands on the keys that have their answer
    // and runs the actions asked for.
    void Process();
    // What the loop waits for before the next Process: each connection's socket and the time by
    // which it must be processed anyway (0 where a flood is being read over several rounds). Asked
    // afresh before every wait: a key just offered brings its bound forward.
    [[nodiscard]] std::vector<TBusPoll> Polls() const;
    // The earliest deadline of Polls, for a loop that waits on the sockets some other way:
    // time_point::max() while nothing is due.
    [[nodiscard]] std::chrono::steady_clock::time_point NextDeadline() const;
    // NextDeadline as a poll(2) timeout from now: -1 while nothing is due, 0 once it has come.
    [[nodiscard]] int PollTimeoutMs() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace Fw
