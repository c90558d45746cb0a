#pragma once

#include "backends/linux/LinuxLoop.h"

#include "backends/wayland/OutputScales.h"
#include "backends/wayland/SeatFocus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_output;
struct wl_surface;
struct wl_seat;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct libdecor;

namespace Fw {

class TWaylandWindow;
class TWaylandSeat;
class TLostCompositorWatch;

// The connection to the compositor and what it offers that the backend uses: the compositor,
// shared memory, the outputs, the input seat, libdecor, and the fractional scale and viewport
// protocols where offered. Its listeners only translate: the outputs' scales and the seat's
// focus are kept by plain state (TOutputScales, TSeatFocus), which it routes to the windows.
class TWaylandConnection : private ISeatWindows {
public:
    // Raises EPlatformError, naming the display and the cause, if no compositor answers within
    // STARTUP_ANSWER_MS, it closes the connection, or it lacks what a window needs
    // (wl_compositor 4, wl_shm, xdg_wm_base). `appId` names the program's windows.
    explicit TWaylandConnection(std::string appId);
    ~TWaylandConnection() override;
    TWaylandConnection(const TWaylandConnection&) = delete;
    TWaylandConnection& operator=(const TWaylandConnection&) = delete;

    // How long a compositor may take to answer at start-up before it is given up.
    static constexpr int STARTUP_ANSWER_MS = 5000;
    // How long the session bus may take to answer before it is given up (TSessionBusProbe).
    static constexpr int SESSION_BUS_ANSWER_MS = 500;

    [[nodiscard]] wl_display* Display() const { return FDisplay; }
    [[nodiscard]] const std::string& AppId() const { return FAppId; }
    [[nodiscard]] wl_compositor* Compositor() const { return FCompositor; }
    [[nodiscard]] wl_shm* Shm() const { return FShm; }
    [[nodiscard]] libdecor* Decorations() const { return FDecorations; }
    [[nodiscard]] wp_viewporter* Viewporter() const { return FViewporter; }
    [[nodiscard]] wp_fractional_scale_manager_v1* FractionalScale() const { return FFractionalScale; }
    [[nodiscard]] const TOutputScales& Outputs() const { return FOutputScales; }
    // The name of the global of `output`, if it is one the connection bound (libdecor binds its
    // own, which the compositor names too); 0 otherwise.
    [[nodiscard]] std::uint32_t OutputName(wl_output* output) const;

    void AddWindow(wl_surface* surface, TWaylandWindow* window);
    void RemoveWindow(wl_surface* surface);
    [[nodiscard]] TWaylandWindow* WindowOf(wl_surface* surface) const;
    [[nodiscard]] const std::map<wl_surface*, TWaylandWindow*>& Windows() const { return FWindows; }
    // Whether `window` is still one of the connection's.
    [[nodiscard]] bool Has(const TWaylandWindow* window) const;

    // Waits, in the one poll of the Linux loop, for events from the compositor or for one of
    // `others` (the loop's other descriptors and deadlines, whose Ready it sets), and dispatches
    // the compositor's events through libdecor. A lost connection ends the process
    // (EndOnLostCompositor); a protocol error or an error reported by libdecor raises
    // EPlatformError.
    void Dispatch(std::vector<TLoopPoll>& others);
    // Dispatches everything the compositor sent before it answers, with input dropped.
    void DiscardInput();

    // The listeners of the registry and the outputs.
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void OutputScaleChanged(void* data, wl_output* output, std::int32_t factor);
    static void OutputDone(void* data, wl_output* output);
    static void OutputModeChanged(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                                  std::int32_t height);

private:
    [[nodiscard]] ISeatWindow* WindowOf(TSurfaceKey surface) const override;
    // Lets go of everything the connection holds, the connection last; safe on a partly made one.
    void Disconnect();
    // A round trip to the compositor at start-up, given up after STARTUP_ANSWER_MS.
    void StartupRoundtrip();
    // The cause of a connection that failed at start-up, as an error naming the compositor.
    [[noreturn]] void FailStartup(const std::string& during);
    // Turns a failed call of libwayland (a negative `result`) into the end of the process or an error.
    void Check(int result);
    void OutputsChanged();

    std::string FAppId;
    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_compositor* FCompositor = nullptr;
    wl_shm* FShm = nullptr;
    wp_viewporter* FViewporter = nullptr;
    wp_fractional_scale_manager_v1* FFractionalScale = nullptr;
    libdecor* FDecorations = nullptr;
    bool FHasShell = false;  // the compositor offers xdg_wm_base, which libdecor needs
    TSeatFocus FFocus{*this};
    std::unique_ptr<TWaylandSeat> FSeat;
    TOutputScales FOutputScales;
    std::map<std::uint32_t, wl_output*> FOutputs;  // by the name of their global
    std::map<wl_surface*, TWaylandWindow*> FWindows;
    std::string FDecorationError;
    std::unique_ptr<TLostCompositorWatch> FWatch;
};

} // namespace Fw
