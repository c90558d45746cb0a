#pragma once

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
// shared memory, the outputs with their scales, the input seat, libdecor, and the fractional
// scale and viewport protocols where offered. It routes input and output changes to the windows.
class TWaylandConnection {
public:
    // Raises EPlatformError, naming the display, if no compositor answers or it lacks what a
    // window needs (wl_compositor 4, wl_shm, xdg-shell). `appId` names the program's windows.
    explicit TWaylandConnection(std::string appId);
    ~TWaylandConnection();
    TWaylandConnection(const TWaylandConnection&) = delete;
    TWaylandConnection& operator=(const TWaylandConnection&) = delete;

    [[nodiscard]] wl_display* Display() const { return FDisplay; }
    [[nodiscard]] const std::string& AppId() const { return FAppId; }
    [[nodiscard]] wl_compositor* Compositor() const { return FCompositor; }
    [[nodiscard]] wl_shm* Shm() const { return FShm; }
    [[nodiscard]] libdecor* Decorations() const { return FDecorations; }
    [[nodiscard]] wp_viewporter* Viewporter() const { return FViewporter; }
    [[nodiscard]] wp_fractional_scale_manager_v1* FractionalScale() const { return FFractionalScale; }

    // The scale of `output` (0 if it is not one the connection bound), and the largest of every output: the best guess for a
    // window before the compositor says which outputs it is on.
    [[nodiscard]] int OutputScale(wl_output* output) const;
    [[nodiscard]] int LargestOutputScale() const;
    // The height of `output` in logical pixels (its current mode over its scale), of the first
    // output for nullptr; 0 where the compositor has not said it.
    [[nodiscard]] float OutputHeight(wl_output* output) const;

    void AddWindow(wl_surface* surface, TWaylandWindow* window);
    void RemoveWindow(wl_surface* surface);
    [[nodiscard]] TWaylandWindow* WindowOf(wl_surface* surface) const;
    [[nodiscard]] const std::map<wl_surface*, TWaylandWindow*>& Windows() const { return FWindows; }
    // Whether `window` is still one of the connection's.
    [[nodiscard]] bool Has(const TWaylandWindow* window) const;

    // Waits up to `timeoutMs` (-1: for ever) for events from the compositor or a Wake, and
    // dispatches the events. Returns whether Wake was called since the last Dispatch returned.
    // A lost connection ends the process (EndOnLostCompositor); a protocol error or an error
    // reported by libdecor raises EPlatformError.
    bool Dispatch(int timeoutMs);
    // Ends the wait of Dispatch. Safe from any thread: helpers that only watch other sockets call
    // it so that the UI thread reads them.
    void Wake();
    // Dispatches everything the compositor sent before it answers, with input dropped.
    void DiscardInput();

    // The listeners of the registry and the outputs.
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void OutputScaleChanged(void* data, wl_output* output, std::int32_t factor);
    static void OutputModeChanged(void* data, wl_output* output, std::uint32_t flags, std::int32_t height);
    // An output's properties are complete (its done event), or an output went: windows re-scale.
    void OutputsChanged();

private:
    // Turns a failed call of libwayland (a negative `result`) into the end of the process or an error.
    void Check(int result);

    std::string FAppId;
    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_compositor* FCompositor = nullptr;
    wl_shm* FShm = nullptr;
    wp_viewporter* FViewporter = nullptr;
    wp_fractional_scale_manager_v1* FFractionalScale = nullptr;
    libdecor* FDecorations = nullptr;
    std::unique_ptr<TWaylandSeat> FSeat;
    struct TOutput {
        wl_output* Output = nullptr;
        int Scale = 1;
        int Height = 0;  // of the current mode, in device pixels
    };
    std::map<std::uint32_t, TOutput> FOutputs;  // by the name of their global
    std::map<wl_surface*, TWaylandWindow*> FWindows;
    std::string FDecorationError;
    std::unique_ptr<TLostCompositorWatch> FWatch;
    int FWake = -1;  // an eventfd that Wake counts up and Dispatch waits on beside the display
};

} // namespace Fw
