#pragma once

#include "seam/Backend.h"

#include <functional>
#include <memory>
#include <string>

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

// The program's windows offered to assistive technology over AT-SPI2, spoken on D-Bus with
// libdbus. It watches the session bus for org.a11y.Status and joins the accessibility bus only
// while IsEnabled or ScreenReaderEnabled is on; it never starts a bus or a bus launcher. A helper
// thread only watches the sockets: every message is read and answered on the UI thread, in
// Process, which the message loop calls once `wake` (called on the helper thread) has asked it to.
class TAtspiBridge {
public:
    // Without a session bus the bridge stays idle; it raises nothing.
    TAtspiBridge(std::string appName, std::function<void()> wake);
    ~TAtspiBridge();
    TAtspiBridge(const TAtspiBridge&) = delete;
    TAtspiBridge& operator=(const TAtspiBridge&) = delete;

    // Windows are offered from AddWindow until RemoveWindow; `window` outlives that span. `active`:
    // whether it has the keyboard focus of the desktop now.
    void AddWindow(IAtspiWindow& window, bool active);
    void RemoveWindow(IAtspiWindow& window);
    // The window gained or lost the keyboard focus of the desktop (window:activate, :deactivate).
    void WindowActivated(IAtspiWindow& window, bool active);

    // Reads and answers what the buses have sent, then runs the actions asked for.
    void Process();

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace Fw
