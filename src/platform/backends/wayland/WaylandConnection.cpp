/*
 * Opens the connection to the compositor, binds the globals the backend uses, starts libdecor on
 * top, and then carries events to the windows and the seat. The constructor keeps a strict order:
 * two round trips collect the globals and their first events, the required ones are checked, and
 * then libdecor starts and gets a round trip of its own. After that, Dispatch is the normal way
 * events come in, and the static listeners receive the connection as their `data`. Output changes
 * are collected in FOutputScales and reach the windows through OutputsChanged. C callbacks only
 * record a libdecor error; Check or the constructor raises it later.
 */
#include "backends/wayland/WaylandConnection.h"

#include "backends/wayland/DecorationRoom.h"
#include "backends/wayland/LostCompositor.h"
#include "backends/wayland/SessionBusProbe.h"
#include "backends/wayland/WaylandSeat.h"
#include "backends/wayland/WaylandWindow.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <fractional-scale-v1-client-protocol.h>
#include <libdecor.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace Fw {

namespace {

// libdecor reports its errors without a pointer of ours: the text of the one connection that listens.
std::string* DecorationErrorText = nullptr;

// libwayland keeps the address of a listener and does not copy it, so the tables here have static
// storage and outlive the objects they are attached to.
const wl_registry_listener RegistryListener = {TWaylandConnection::Global, TWaylandConnection::GlobalRemove};

// The entries follow the protocol's order of events: geometry, mode, done, scale, name,
// description. Outputs are bound at version 2, so the last two, which begin at version 4, do not
// arrive; they fill the places that newer headers declare.
const wl_output_listener OutputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {},
    [](void* data, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        TWaylandConnection::OutputModeChanged(data, output, flags, width, height);
    },
    TWaylandConnection::OutputDone,
    TWaylandConnection::OutputScaleChanged,
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
#endif
};

// Only the error callback is in use; the null entries are libdecor's reserved places.
libdecor_interface DecorationInterface = {
    [](libdecor*, libdecor_error, const char* message) {
        // The first message is kept, so that errors following from it do not hide it. A null
        // message gets a text of its own, because an empty string means that no error was
        // reported.
        if (DecorationErrorText != nullptr && DecorationErrorText->empty())
            *DecorationErrorText = message != nullptr ? message : "libdecor failed";
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Why wl_display_connect failed, from the errno it left (`error`). libwayland takes a socket
// handed over in WAYLAND_SOCKET before WAYLAND_DISPLAY, and leaves errno at 0 when that is no
// number.
std::string ConnectFailure(int error)
{
    const char* handed = std::getenv("WAYLAND_SOCKET");
    if (handed != nullptr && *handed != '\0') {
        // For example, "abc" is no number and leaves 0, while "7" with no open descriptor 7 leaves
        // EBADF, whose system text is then shown.
        const std::string why = error != 0 && error != EINVAL ? std::strerror(error) : "it is not a number";
        return "No display: cannot use the Wayland socket handed to the program in WAYLAND_SOCKET (\""
               + std::string(handed) + "\"): " + why + ".";
    }
    // An errno of 0 has wording of its own, since strerror(0) would report success inside a
    // message about a failure.
    return "No display: cannot connect to the Wayland compositor \"" + CompositorName() + "\" (WAYLAND_DISPLAY): "
           + (error != 0 ? std::strerror(error) : "no cause given") + DescriptorNote(error) + ".";
}

// The descriptors that must be free besides the connection's own: a file of shared memory and the
// copy libwayland makes of it to send, and a file and a folder that fontconfig reads.
constexpr int SPARE_DESCRIPTORS = 4;

} // namespace

TWaylandConnection::TWaylandConnection(std::string appId) : FAppId(std::move(appId))
{
    UseSmallThreadStacks();
    // Asked while the compositor answers the start-up's round trips, so that a healthy bus costs
    // no time.
    TSessionBusProbe bus(std::chrono::steady_clock::now() + std::chrono::milliseconds(SESSION_BUS_ANSWER_MS));
    // Cleared first, so that a 0 afterwards means libwayland failed without setting a cause, which
    // ConnectFailure tells apart.
    errno = 0;
    FDisplay = wl_display_connect(nullptr);
    // Thrown outside the try block: without a display there is nothing for Disconnect to release.
    if (FDisplay == nullptr)
        throw EPlatformError(ConnectFailure(errno));
    try {
        FRegistry = wl_display_get_registry(FDisplay);
        wl_registry_add_listener(FRegistry, &RegistryListener, this);
        // The globals, then the first events of those bound (the outputs' scales, the seat's devices).
        StartupRoundtrip();
        // Global sends its bind requests while the first answer is being dispatched, so they go
        // out after that sync request. Their first events are certain to have come only once a
        // second one is answered.
        StartupRoundtrip();
        const auto lacks = [&](const char* what) {
            return EPlatformError("The Wayland compositor \"" + CompositorName() + "\" offers no " + what
                                  + ": it cannot show the program's window.");
        };
        // Still null as well when the compositor offers a version below 4, because Global passes
        // over it.
        if (FCompositor == nullptr)
            throw lacks("wl_compositor of version 4");
        if (FShm == nullptr)
            throw lacks("shared memory (wl_shm)");
        // libdecor's plugins take the shell for granted.
        if (!FHasShell)
            throw lacks("xdg-shell (xdg_wm_base) for ordinary windows");
        FWatch = std::make_unique<TLostCompositorWatch>(FDisplay);
        // libdecor loads its plugin, and its plugin and the pictures need files of shared memory
        // while they are made, each for a moment: short of them, libdecor runs on without a
        // plugin, or its Cairo plugin crashes.
        if (const int error = SpareFilesError(SPARE_DESCRIPTORS); error != 0)
            throw EPlatformError("Cannot show a window on the Wayland compositor \"" + CompositorName()
                                 + "\": the files it needs cannot be opened: " + std::strerror(error)
                                 + OpenFilesNote(error) + ".");
        CheckDecorationRoom();
        // The probe's deadline was fixed before connecting, so the round trips count against it:
        // if they took 200 ms, 300 of the 500 ms remain here.
        if (!bus.Answered())
            bus.GiveUp();
        // Set before libdecor_new, so that an error reported while libdecor starts is already
        // caught. There is one such pointer for the process: a second connection would take the
        // messages over.
        DecorationErrorText = &FDecorationError;
        errno = 0;
        FDecorations = libdecor_new(FDisplay, &DecorationInterface);
        if (FDecorations == nullptr)
            throw EPlatformError("Cannot start libdecor on the Wayland compositor \"" + CompositorName()
                                 + "\": " + (errno != 0 ? std::strerror(errno) : "no cause given") + ".");
        // libdecor_new can return an object although the connection broke meanwhile. The display
        // remembers a fatal error, so asking it here finds one from any earlier call.
        if (wl_display_get_error(FDisplay) != 0)
            FailStartup("while libdecor started");
        // libdecor and its plugin finish starting when the compositor answers them; let go of
        // before that (an error right after start-up, say), the plugin crashes.
        StartupRoundtrip();
        // The error callback runs inside libdecor's C code, which an exception must not cross. It
        // leaves the text here, and the error is raised once control is back in our own code.
        if (!FDecorationError.empty())
            throw EPlatformError("The Wayland compositor \"" + CompositorName() + "\" cannot show windows: "
                                 + FDecorationError);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the display and
        // its objects are released here before the error goes on.
        Disconnect();
        throw;
    }
}

TWaylandConnection::~TWaylandConnection()
{
    Disconnect();
}

// Releases users before what they use, and the display at the end, because destroying a Wayland
// object needs its display. Pointers are set back to null and the map is emptied, so a second call
// finds nothing to do.
void TWaylandConnection::Disconnect()
{
    FWatch.reset();
    // The seat's cursor is made from the compositor and the shared memory, so the seat goes before
    // both.
    FSeat.reset();
    if (FDecorations != nullptr)
        libdecor_unref(FDecorations);
    FDecorations = nullptr;
    // Cleared only after libdecor is released, since it may still report an error while it shuts
    // down; FDecorationError is alive until then.
    DecorationErrorText = nullptr;
    for (auto& [name, output] : FOutputs)
        wl_output_destroy(output);
    FOutputs.clear();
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
    FFractionalScale = nullptr;
    FViewporter = nullptr;
    FShm = nullptr;
    FCompositor = nullptr;
    FRegistry = nullptr;
    if (FDisplay != nullptr)
        wl_display_disconnect(FDisplay);
    FDisplay = nullptr;
}

// Does the work of wl_display_roundtrip, but with a time limit. The compositor handles requests in
// order, so its answer to the sync request shows that it has handled those sent earlier; the
// callback notes the answer in `answered`.
void TWaylandConnection::StartupRoundtrip()
{
    bool answered = false;
    static const wl_callback_listener Answered = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* callback = wl_display_sync(FDisplay);
    wl_callback_add_listener(callback, &Answered, &answered);
    // Destroys the callback on every way out, exceptions included. It is declared after `answered`
    // and so goes first: no late answer can write to a variable that has left the stack.
    struct TDestroy {
        wl_callback* Callback;
        ~TDestroy() { wl_callback_destroy(Callback); }
    } destroy{callback};
    // One deadline covers the whole loop, so a compositor that keeps sending other events does not
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STARTUP_ANSWER_MS);
    while (!answered) {
        // wl_display_prepare_read refuses while events are queued, so they are dispatched until it
        // succeeds. From then on the intent to read must be ended exactly once, by reading or by
        // wl_display_cancel_read, which is why the exits below cancel.
        while (wl_display_prepare_read(FDisplay) != 0)
            if (wl_display_dispatch_pending(FDisplay) < 0)
                FailStartup("at start-up");
        // The answer may have been among the events just dispatched; polling now could wait for
        // data that never comes.
        if (answered) {
            wl_display_cancel_read(FDisplay);
            break;
        }
        // EAGAIN means the socket is full, and the rest is sent on a later turn. After EPIPE the
        // compositor may have left a protocol error in the socket, which the read below still
        // picks up.
        if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN && errno != EPIPE) {
            wl_display_cancel_read(FDisplay);
            FailStartup("at start-up");
        }
        // What is left is held at 0 or above, because poll takes a negative timeout as no limit.
        // With 1200 ms gone, 3800 of the 5000 remain; past the deadline, poll still takes what has
        // already arrived.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(FDisplay), POLLIN, 0};
        int ready = 0;
        do
            ready = poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            // Saved before wl_display_cancel_read, which may change errno.
            const int error = errno;
            wl_display_cancel_read(FDisplay);
            if (ready == 0)
                throw EPlatformError("The Wayland compositor \"" + CompositorName() + "\" did not answer within "
                                     + std::to_string(STARTUP_ANSWER_MS / 1000) + " s.");
            throw EPlatformError("Cannot wait for the Wayland compositor \"" + CompositorName()
                                 + "\": " + std::strerror(error) + ".");
        }
        // wl_display_read_events ends the intent to read even when it fails, so nothing is
        // cancelled here.
        if (wl_display_read_events(FDisplay) < 0 || wl_display_dispatch_pending(FDisplay) < 0)
            FailStartup("at start-up");
    }
}

// Unlike Check, this raises an error for a closed connection too, so that the constructor can
// clean up and pass it on.
void TWaylandConnection::FailStartup(const std::string& during)
{
    const int error = wl_display_get_error(FDisplay);
    // Check asks the display again, finds the same EPROTO and throws with the protocol error's
    // details, so control does not come back here.
    if (error == EPROTO)
        Check(-1);
    if (error == 0 || error == EPIPE || error == ECONNRESET)
        throw EPlatformError("The Wayland compositor \"" + CompositorName() + "\" closed the connection " + during
                             + ".");
    throw EPlatformError("The connection to the Wayland compositor \"" + CompositorName() + "\" failed " + during
                         + ": " + std::strerror(error) + DescriptorNote(error) + ".");
}

// Called for each global during the first round trip, and later when one appears, such as a newly
// plugged output. `name` is the compositor's number for the global, which GlobalRemove gets back.
// One seat is held at a time; another announced meanwhile is passed over. The shell is only noted,
// since libdecor binds its own.
void TWaylandConnection::Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version)
{
    auto& self = *static_cast<TWaylandConnection*>(data);
    const std::string_view kind = interface;
    // Binds at the lower of the offered and the wanted version, as asking for more than is offered
    // is a protocol error: a seat offered at 9 is bound at 5, one offered at 3 at 3.
    const auto bind = [&](const wl_interface* type, std::uint32_t wanted) {
        return wl_registry_bind(registry, name, type, std::min(version, wanted));
    };
    if (kind == wl_compositor_interface.name && version >= 4)
        self.FCompositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (kind == wl_shm_interface.name)
        self.FShm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (kind == "xdg_wm_base")
        self.FHasShell = true;
    else if (kind == wl_output_interface.name && version >= 2) {
        // Version 2 brings the scale and done events that OutputScales needs. The release request
        // begins at 3, so wl_output_destroy is the way to drop an output bound here.
        auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
        wl_output_add_listener(output, &OutputListener, &self);
        self.FOutputs[name] = output;
        self.FOutputScales.Add(name);
    } else if (kind == wl_seat_interface.name && !self.FSeat)
        self.FSeat = std::make_unique<TWaylandSeat>(self, self.FFocus, static_cast<wl_seat*>(bind(&wl_seat_interface, 5)),
                                                    name);
    else if (kind == wp_viewporter_interface.name)
        self.FViewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    else if (kind == wp_fractional_scale_manager_v1_interface.name)
        self.FFractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
            bind(&wp_fractional_scale_manager_v1_interface, 1));
}

// Names of globals that were never bound match neither branch and are ignored.
void TWaylandConnection::GlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto& self = *static_cast<TWaylandConnection*>(data);
    if (const auto it = self.FOutputs.find(name); it != self.FOutputs.end()) {
        wl_output_destroy(it->second);
        self.FOutputs.erase(it);
        self.FOutputScales.Remove(name);
        // No done event follows a removal, so the windows are told at once, after the output has
        // left both FOutputs and FOutputScales.
        self.OutputsChanged();
    } else if (self.FSeat && self.FSeat->Name() == name)
        self.FSeat.reset();
}

std::uint32_t TWaylandConnection::OutputName(wl_output* output) const
{
    for (const auto& [name, known] : FOutputs)
        if (known == output)
            return name;
    return 0;
}

// Only stores the factor. The compositor ends a group of changes with done, so a new mode and a
// new scale reach the windows as one change, through OutputDone.
void TWaylandConnection::OutputScaleChanged(void* data, wl_output* output, std::int32_t factor)
{
    auto& self = *static_cast<TWaylandConnection*>(data);
    self.FOutputScales.SetScale(self.OutputName(output), factor);
}

void TWaylandConnection::OutputDone(void* data, wl_output* output)
{
    auto& self = *static_cast<TWaylandConnection*>(data);
    if (self.FOutputScales.Done(self.OutputName(output)))
        self.OutputsChanged();
}

void TWaylandConnection::OutputModeChanged(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                                           std::int32_t height)
{
    auto& self = *static_cast<TWaylandConnection*>(data);
    // A compositor may list modes that are not in use. Flags of 2 (preferred only) are skipped, 3
    // (current and preferred) is taken.
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0)
        self.FOutputScales.SetMode(self.OutputName(output), width, height);
}

// A window must not add or remove windows from within this call, since that would change the map
// during the walk.
void TWaylandConnection::OutputsChanged()
{
    for (auto& [surface, window] : FWindows)
        window->OutputsChanged();
}

// The map does not own the window: RemoveWindow must be called before the window is destroyed, or
// events would reach a dangling pointer.
void TWaylandConnection::AddWindow(wl_surface* surface, TWaylandWindow* window)
{
    FWindows[surface] = window;
}

void TWaylandConnection::RemoveWindow(wl_surface* surface)
{
    FWindows.erase(surface);
    // Forgotten after the erase, so a lookup through WindowOf during this call already finds no
    // window.
    FFocus.Forget(surface);
}

// Null for surfaces that are not ours, such as those libdecor draws its decorations on.
TWaylandWindow* TWaylandConnection::WindowOf(wl_surface* surface) const
{
    const auto it = FWindows.find(surface);
    return it == FWindows.end() ? nullptr : it->second;
}

// The seat's state knows surfaces only as untyped keys. The casts restore the type for the lookup,
// which compares the pointer and does not follow it.
ISeatWindow* TWaylandConnection::WindowOf(TSurfaceKey surface) const
{
    return WindowOf(static_cast<wl_surface*>(const_cast<void*>(surface)));
}

// Compares addresses without following `window`, so it may be asked about a window that has since
// been destroyed.
bool TWaylandConnection::Has(const TWaylandWindow* window) const
{
    return std::any_of(FWindows.begin(), FWindows.end(), [window](const auto& entry) { return entry.second == window; });
}

void TWaylandConnection::Check(int result)
{
    // A successful call can still have let libdecor report an error, so that is raised here too.
    // The text is not cleared, so later calls raise it again.
    if (result >= 0) {
        if (!FDecorationError.empty())
            throw EPlatformError("Wayland: " + FDecorationError);
        return;
    }
    const int error = wl_display_get_error(FDisplay);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        // The interface may stay null if the object at fault is unknown, hence the "?". Otherwise
        // the text reads like "xdg_surface 12, code 3".
        const std::uint32_t code = wl_display_get_protocol_error(FDisplay, &interface, &id);
        throw EPlatformError("The Wayland compositor \"" + CompositorName() + "\" ended the connection for a protocol error ("
                             + (interface != nullptr ? interface->name : "?") + " " + std::to_string(id) + ", code "
                             + std::to_string(code) + ").");
    }
    EndOnLostCompositor(error);
}

void TWaylandConnection::Dispatch(std::vector<TLoopPoll>& others)
{
    // Events already read but not dispatched (a round trip in a handler may leave some) are not
    // waited for.
    bool queued = wl_display_prepare_read(FDisplay) != 0;
    // The call above only asked whether events are queued. An intent left open would make the read
    // inside libdecor_dispatch wait for a reader that never reads.
    if (!queued)
        wl_display_cancel_read(FDisplay);
    // Configures wait in queues of the windows' own, which the probe above does not see; without
    // this the loop could sleep on work already at hand.
    for (const auto& [surface, window] : FWindows)
        queued = queued || window->ConfiguresQueued();
    // A full socket is flushed on the next turn; a broken one is seen by the read.
    if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN && errno != EPIPE)
        Check(-1);
    // libdecor's contract: its descriptor is waited on, and libdecor_dispatch reads and
    // dispatches, serving what its plugin needs besides (the GTK plugin's main loop).
    others.push_back({libdecor_get_fd(FDecorations), POLLIN, queued ? 0 : UINT64_MAX});
    WaitForAny(others);
    // Takes off the connection's own entry, so the caller gets back just its own, with Ready set.
    others.pop_back();
    CheckDecorationRoom();
    (void)libdecor_dispatch(FDecorations, 0);
    // The result of libdecor_dispatch is not used; the display is asked for its error instead.
    // Passing 0 still matters, as Check then raises what libdecor reported during the dispatch.
    Check(wl_display_get_error(FDisplay) != 0 ? -1 : 0);
    // The windows' configures after the rest of what was read (TWaylandWindow::QueueConfigures).
    for (const auto& [surface, window] : FWindows)
        Check(window->DispatchConfigures());
}

void TWaylandConnection::DiscardInput()
{
    CheckDecorationRoom();
    FFocus.SetDiscarding(true);
    const int result = wl_display_roundtrip(FDisplay);
    FFocus.SetDiscarding(false);
    // Checked only after discarding is switched off, because Check may throw and input would
    // otherwise stay dropped.
    Check(result);
}

} // namespace Fw
