#include "backends/wayland/WaylandConnection.h"

#include "backends/wayland/LostCompositor.h"
#include "backends/wayland/WaylandSeat.h"
#include "backends/wayland/WaylandWindow.h"
#include "core/Exceptions.h"

#include <fractional-scale-v1-client-protocol.h>
#include <libdecor.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace Fw {

namespace {

// libdecor reports its errors without a pointer of ours: the text of the one connection that listens.
std::string* DecorationErrorText = nullptr;

std::string DisplayName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

const wl_registry_listener RegistryListener = {TWaylandConnection::Global, TWaylandConnection::GlobalRemove};

const wl_output_listener OutputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {},
    [](void* data, wl_output* output, std::uint32_t flags, std::int32_t, std::int32_t height, std::int32_t) {
        TWaylandConnection::OutputModeChanged(data, output, flags, height);
    },
    [](void* data, wl_output*) { static_cast<TWaylandConnection*>(data)->OutputsChanged(); },
    TWaylandConnection::OutputScaleChanged,
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
#endif
};

libdecor_interface DecorationInterface = {
    [](libdecor*, libdecor_error, const char* message) {
        if (DecorationErrorText != nullptr && DecorationErrorText->empty())
            *DecorationErrorText = message != nullptr ? message : "libdecor failed";
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

TWaylandConnection::TWaylandConnection(std::string appId) : FAppId(std::move(appId))
{
    FDisplay = wl_display_connect(nullptr);
    if (FDisplay == nullptr)
        throw EPlatformError("No display: cannot connect to the Wayland compositor \"" + DisplayName()
                             + "\" (WAYLAND_DISPLAY): " + std::strerror(errno) + ".");
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &RegistryListener, this);
    // The globals, then the first events of those bound (the outputs' scales, the seat's devices).
    Check(wl_display_roundtrip(FDisplay));
    Check(wl_display_roundtrip(FDisplay));
    if (FCompositor == nullptr || FShm == nullptr)
        throw EPlatformError("The Wayland compositor \"" + DisplayName()
                             + "\" offers no wl_compositor of version 4 or no shared memory (wl_shm).");
    DecorationErrorText = &FDecorationError;
    FDecorations = libdecor_new(FDisplay, &DecorationInterface);
    if (FDecorations == nullptr)
        throw EPlatformError("Cannot start libdecor on the Wayland compositor \"" + DisplayName() + "\".");
    if (!FDecorationError.empty())
        throw EPlatformError("The Wayland compositor \"" + DisplayName() + "\" cannot show windows: "
                             + FDecorationError);
    FWatch = std::make_unique<TLostCompositorWatch>(FDisplay);
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWake < 0)
        throw EPlatformError(std::string("Cannot wait for the compositor: ") + std::strerror(errno));
}

TWaylandConnection::~TWaylandConnection()
{
    FWatch.reset();
    FSeat.reset();
    if (FDecorations != nullptr)
        libdecor_unref(FDecorations);
    DecorationErrorText = nullptr;
    for (auto& [name, output] : FOutputs)
        wl_output_destroy(output.Output);
    if (FFractionalScale != nullptr)
        wp_fractional_scale_manager_v1_destroy(FFractionalScale);
    if (FViewporter != nullptr)
        wp_viewporter_destroy(FViewporter);
    if (FShm != nullptr)
        wl_shm_destroy(FShm);
    if (FCompositor != nullptr)
        wl_compositor_destroy(FCompositor);
    if (FRegistry != nullptr)
        wl_registry_destroy(FRegistry);
    wl_display_disconnect(FDisplay);
    close(FWake);
}

void TWaylandConnection::Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version)
{
    auto& self = *static_cast<TWaylandConnection*>(data);
    const std::string_view kind = interface;
    const auto bind = [&](const wl_interface* type, std::uint32_t wanted) {
        return wl_registry_bind(registry, name, type, std::min(version, wanted));
    };
    if (kind == wl_compositor_interface.name && version >= 4)
        self.FCompositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (kind == wl_shm_interface.name)
        self.FShm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (kind == wl_output_interface.name && version >= 2) {
        auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
        wl_output_add_listener(output, &OutputListener, &self);
        self.FOutputs[name] = {output, 1};
    } else if (kind == wl_seat_interface.name && !self.FSeat)
        self.FSeat = std::make_unique<TWaylandSeat>(self, static_cast<wl_seat*>(bind(&wl_seat_interface, 5)), name);
    else if (kind == wp_viewporter_interface.name)
        self.FViewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    else if (kind == wp_fractional_scale_manager_v1_interface.name)
        self.FFractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
            bind(&wp_fractional_scale_manager_v1_interface, 1));
}

void TWaylandConnection::GlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto& self = *static_cast<TWaylandConnection*>(data);
    if (const auto it = self.FOutputs.find(name); it != self.FOutputs.end()) {
        for (auto& [surface, window] : self.FWindows)
            window->OutputGone(it->second.Output);
        wl_output_destroy(it->second.Output);
        self.FOutputs.erase(it);
        self.OutputsChanged();
    } else if (self.FSeat && self.FSeat->Name() == name)
        self.FSeat.reset();
}

void TWaylandConnection::OutputScaleChanged(void* data, wl_output* output, std::int32_t factor)
{
    for (auto& [name, known] : static_cast<TWaylandConnection*>(data)->FOutputs)
        if (known.Output == output)
            known.Scale = std::max(1, factor);
}

void TWaylandConnection::OutputModeChanged(void* data, wl_output* output, std::uint32_t flags, std::int32_t height)
{
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0)
        return;
    for (auto& [name, known] : static_cast<TWaylandConnection*>(data)->FOutputs)
        if (known.Output == output)
            known.Height = std::max(0, height);
}

float TWaylandConnection::OutputHeight(wl_output* output) const
{
    for (const auto& [name, known] : FOutputs)
        if (known.Output == output || (output == nullptr && known.Height > 0))
            return static_cast<float>(known.Height) / static_cast<float>(known.Scale);
    return 0;
}

void TWaylandConnection::OutputsChanged()
{
    for (auto& [surface, window] : FWindows)
        window->UpdateScale();
}

int TWaylandConnection::OutputScale(wl_output* output) const
{
    for (const auto& [name, known] : FOutputs)
        if (known.Output == output)
            return known.Scale;
    return 0;
}

int TWaylandConnection::LargestOutputScale() const
{
    int largest = 1;
    for (const auto& [name, known] : FOutputs)
        largest = std::max(largest, known.Scale);
    return largest;
}

void TWaylandConnection::AddWindow(wl_surface* surface, TWaylandWindow* window)
{
    FWindows[surface] = window;
}

void TWaylandConnection::RemoveWindow(wl_surface* surface)
{
    FWindows.erase(surface);
    if (FSeat)
        FSeat->Forget(surface);
}

TWaylandWindow* TWaylandConnection::WindowOf(wl_surface* surface) const
{
    const auto it = FWindows.find(surface);
    return it == FWindows.end() ? nullptr : it->second;
}

bool TWaylandConnection::Has(const TWaylandWindow* window) const
{
    return std::any_of(FWindows.begin(), FWindows.end(), [window](const auto& entry) { return entry.second == window; });
}

void TWaylandConnection::Check(int result)
{
    if (result >= 0) {
        if (!FDecorationError.empty())
            throw EPlatformError("Wayland: " + FDecorationError);
        return;
    }
    const int error = wl_display_get_error(FDisplay);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(FDisplay, &interface, &id);
        throw EPlatformError("The Wayland compositor \"" + DisplayName() + "\" ended the connection for a protocol error ("
                             + (interface != nullptr ? interface->name : "?") + " " + std::to_string(id) + ", code "
                             + std::to_string(code) + ").");
    }
    EndOnLostCompositor();
}

bool TWaylandConnection::Dispatch(int timeoutMs)
{
    while (wl_display_prepare_read(FDisplay) != 0)
        Check(wl_display_dispatch_pending(FDisplay));
    // A full socket is flushed on the next turn; a broken one is seen by the read below.
    if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(FDisplay);
        Check(-1);
    }
    pollfd fds[2] = {{wl_display_get_fd(FDisplay), POLLIN, 0}, {FWake, POLLIN, 0}};
    int ready = 0;
    do
        ready = poll(fds, 2, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready > 0 && fds[0].revents != 0)
        Check(wl_display_read_events(FDisplay));
    else
        wl_display_cancel_read(FDisplay);
    // Reading the eventfd resets its count, so that the next wait waits.
    std::uint64_t wakes = 0;
    const bool woken = ready > 0 && (fds[1].revents & POLLIN) != 0 && read(FWake, &wakes, sizeof wakes) > 0;
    Check(wl_display_dispatch_pending(FDisplay));
    return woken;
}

void TWaylandConnection::Wake()
{
    const std::uint64_t one = 1;
    (void)!write(FWake, &one, sizeof one);
}

void TWaylandConnection::DiscardInput()
{
    if (FSeat)
        FSeat->SetDiscarding(true);
    const int result = wl_display_roundtrip(FDisplay);
    if (FSeat)
        FSeat->SetDiscarding(false);
    Check(result);
}

} // namespace Fw
