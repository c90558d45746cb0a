// A compositor that a client cannot trust: it speaks enough of wl_compositor, wl_subcompositor,
// wl_shm, wl_output, xdg_wm_base, wp_viewporter and wp_fractional_scale_v1 to show a window made
// with libdecor, and then sends what a broken or hostile compositor may send: absurd sizes and
// scales, or a storm of configures. It writes down what the client does (the buffers it attaches,
// the answers to its pings) for the test to judge.
//
//   hostile_compositor SOCKET LOG SCENARIO
//
// SOCKET is made in XDG_RUNTIME_DIR. SCENARIO is "sizes" (one hostile configure or scale after
// another, each once the client has answered a ping sent behind the one before) or "storm" (2000
// configures at once, each of another size and activated state, then a ping; "storm-sizes" and
// "storm-states" change only the one), or "plain" (nothing hostile: the window is shown). The log has a line for each event of note:
//   buffer W H          a buffer of W x H pixels attached to the window's surface and committed
//   step N              the client answered the ping behind step N of the scenario
//   pong MS             the client answered the ping behind a storm MS milliseconds after it was sent
//   acks N              the client had acknowledged N configures by then
//   toplevel            the client made a window (xdg_toplevel)
//   title TEXT          the client gave a window its title
//   done                the scenario is over; the compositor runs on until it is stopped

#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-shell-server-protocol.h"

#include <wayland-server.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A handler that does nothing, for a request of any signature (Noop<decltype(member)>::Call).
template <typename F>
struct Noop;
template <typename... A>
struct Noop<void (*)(A...)> {
    static void Call(A...) {}
};
#define IGNORE(impl, member) impl.member = Noop<decltype(impl.member)>::Call

void Destroy(wl_client*, wl_resource* resource)
{
    wl_resource_destroy(resource);
}

struct TState {
    wl_display* Display = nullptr;
    FILE* Log = nullptr;
    std::string Scenario;
    std::vector<wl_resource*> Outputs;
    wl_resource* WmBase = nullptr;
    wl_resource* Toplevel = nullptr;
    wl_resource* XdgSurface = nullptr;
    wl_resource* Surface = nullptr;  // the toplevel's
    wl_resource* Fractional = nullptr;
    std::uint32_t Serial = 1;
    std::uint32_t PingSerial = 0;
    std::chrono::steady_clock::time_point PingSent;
    bool Configured = false;  // the first configure is sent
    bool Started = false;     // the scenario has begun (the first picture came)
    int Step = 0;
    bool StormSent = false;
    int Acks = 0;  // configures the client acknowledged
};

TState State;

void Note(const std::string& line)
{
    std::fprintf(State.Log, "%s\n", line.c_str());
    std::fflush(State.Log);
}

// xdg_toplevel.configure with `states`, then xdg_surface.configure.
void Configure(int width, int height, std::vector<std::uint32_t> states = {})
{
    wl_array array;
    wl_array_init(&array);
    for (const std::uint32_t state : states)
        *static_cast<std::uint32_t*>(wl_array_add(&array, sizeof state)) = state;
    xdg_toplevel_send_configure(State.Toplevel, width, height, &array);
    wl_array_release(&array);
    xdg_surface_send_configure(State.XdgSurface, State.Serial++);
}

void Ping()
{
    if (State.WmBase == nullptr)
        return;
    State.PingSerial = State.Serial++;
    State.PingSent = std::chrono::steady_clock::now();
    xdg_wm_base_send_ping(State.WmBase, State.PingSerial);
}

void OutputsSay(int scale, int width, int height)
{
    for (wl_resource* output : State.Outputs) {
        wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, width, height, 60000);
        if (wl_resource_get_version(output) >= WL_OUTPUT_SCALE_SINCE_VERSION)
            wl_output_send_scale(output, scale);
        if (wl_resource_get_version(output) >= WL_OUTPUT_DONE_SINCE_VERSION)
            wl_output_send_done(output);
    }
}

// The hostile steps, each sent once the client has answered the ping behind the one before.
const std::vector<std::function<void()>> SIZE_STEPS = {
    [] { Configure(100000, 100000); },
    [] { Configure(INT_MAX, INT_MAX); },
    [] { Configure(static_cast<int>(4294967295u), static_cast<int>(4294967295u)); },
    [] { Configure(100000, 100000, {XDG_TOPLEVEL_STATE_MAXIMIZED, XDG_TOPLEVEL_STATE_ACTIVATED}); },
    [] { Configure(INT_MAX, INT_MAX, {XDG_TOPLEVEL_STATE_FULLSCREEN}); },
    [] { Configure(0, 0); },
    [] {
        if (State.Fractional != nullptr)
            wp_fractional_scale_v1_send_preferred_scale(State.Fractional, 4294967295u);
        Configure(INT_MAX, INT_MAX, {XDG_TOPLEVEL_STATE_MAXIMIZED});
    },
    [] {
        if (State.Fractional != nullptr)
            wp_fractional_scale_v1_send_preferred_scale(State.Fractional, 120000);
        OutputsSay(120000, 100000, 100000);
        Configure(100000, 100000, {XDG_TOPLEVEL_STATE_MAXIMIZED});
    },
    [] {
        OutputsSay(-1, -1, -1);
        Configure(INT_MAX, 100000);
    },
};

void NextStep()
{
    if (State.Toplevel == nullptr || State.WmBase == nullptr)
        return;  // the client went
    if (State.Step < static_cast<int>(SIZE_STEPS.size())) {
        SIZE_STEPS[static_cast<std::size_t>(State.Step)]();
        Ping();
        return;
    }
    Note("done");
}

// 2000 configures, each of another size (with "sizes"), or toggling the activated state (with
// "states"), or both; sent STORM_BATCH at a time every STORM_PAUSE_MS, as fast as a compositor
// resizing a window interactively may send them and slow enough that a client that reads and
// answers each at once keeps up. libwayland's server ends the connection of a client whose
// events it can no longer buffer: a client that takes long over each configure is cut off.
constexpr int STORM = 2000;
constexpr int STORM_BATCH = 50;
constexpr int STORM_PAUSE_MS = 2;
wl_event_source* StormTimer = nullptr;
int Stormed = 0;

int StormOn(void*)
{
    if (State.Toplevel == nullptr)
        return 0;  // the client went
    const bool sizes = State.Scenario != "storm-states";
    const bool states = State.Scenario != "storm-sizes";
    for (int end = Stormed + STORM_BATCH; Stormed < end && Stormed < STORM; ++Stormed) {
        const int i = Stormed;
        std::vector<std::uint32_t> active;
        if (!states || i % 2 == 0)
            active.push_back(XDG_TOPLEVEL_STATE_ACTIVATED);
        Configure(sizes ? 700 + i % 300 : 0, sizes ? 600 + i % 200 : 0, active);
    }
    if (Stormed < STORM)
        wl_event_source_timer_update(StormTimer, STORM_PAUSE_MS);
    else
        Ping();
    return 0;
}

void Storm()
{
    StormTimer = wl_event_loop_add_timer(wl_display_get_event_loop(State.Display), StormOn, nullptr);
    StormOn(nullptr);
}

// A picture came on the window's surface: the scenario begins after the first.
void Pictured()
{
    if (State.Started)
        return;
    State.Started = true;
    if (State.Scenario.starts_with("storm"))
        Storm();
    else if (State.Scenario == "sizes")
        NextStep();
    else
        Note("done");
}

void Pong(wl_client*, wl_resource*, std::uint32_t serial)
{
    if (serial != State.PingSerial)
        return;
    if (State.Scenario.starts_with("storm")) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                - State.PingSent);
        Note("pong " + std::to_string(took.count()));
        Note("acks " + std::to_string(State.Acks));
        Note("done");
        return;
    }
    Note("step " + std::to_string(State.Step));
    ++State.Step;
    NextStep();
}

// wl_surface: a commit of the toplevel's surface with a buffer is a picture; every buffer is
// released at once (the compositor copies it, as a renderer in software may) and every frame
// callback answered at once.
struct TSurface {
    wl_resource* Buffer = nullptr;
    bool Attached = false;
    std::vector<wl_resource*> Frames;
};

void SurfaceAttach(wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t, std::int32_t)
{
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(resource));
    surface->Buffer = buffer;
    surface->Attached = true;
}

void SurfaceFrame(wl_client* client, wl_resource* resource, std::uint32_t id)
{
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(resource));
    wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    surface->Frames.push_back(callback);
}

void SurfaceCommit(wl_client*, wl_resource* resource)
{
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(resource));
    if (surface->Attached && surface->Buffer != nullptr) {
        if (wl_shm_buffer* shm = wl_shm_buffer_get(surface->Buffer); shm != nullptr && resource == State.Surface)
            Note("buffer " + std::to_string(wl_shm_buffer_get_width(shm)) + " "
                 + std::to_string(wl_shm_buffer_get_height(shm)));
        wl_buffer_send_release(surface->Buffer);
    }
    surface->Attached = false;
    for (wl_resource* callback : surface->Frames) {
        wl_callback_send_done(callback, 0);
        wl_resource_destroy(callback);
    }
    surface->Frames.clear();
    if (resource != State.Surface)
        return;
    // The first commit of a toplevel asks for its first configure; the window then enters the
    // output.
    if (State.Toplevel != nullptr && !State.Configured) {
        State.Configured = true;
        for (wl_resource* output : State.Outputs)
            if (wl_resource_get_client(output) == wl_resource_get_client(resource))
                wl_surface_send_enter(resource, output);
        Configure(0, 0, {XDG_TOPLEVEL_STATE_ACTIVATED});
    } else if (surface->Buffer != nullptr && State.Configured) {
        Pictured();
    }
}

void SurfaceGone(wl_resource* resource)
{
    auto* surface = static_cast<TSurface*>(wl_resource_get_user_data(resource));
    if (resource == State.Surface)
        State.Surface = nullptr;
    delete surface;
}

struct wl_surface_interface SurfaceImpl = [] {
    struct wl_surface_interface impl {};
    impl.destroy = Destroy;
    impl.attach = SurfaceAttach;
    IGNORE(impl, damage);
    impl.frame = SurfaceFrame;
    IGNORE(impl, set_opaque_region);
    IGNORE(impl, set_input_region);
    impl.commit = SurfaceCommit;
    IGNORE(impl, set_buffer_transform);
    IGNORE(impl, set_buffer_scale);
    IGNORE(impl, damage_buffer);
    IGNORE(impl, offset);
    return impl;
}();

struct wl_region_interface RegionImpl = [] {
    struct wl_region_interface impl {};
    impl.destroy = Destroy;
    IGNORE(impl, add);
    IGNORE(impl, subtract);
    return impl;
}();

struct wl_compositor_interface CompositorImpl = [] {
    struct wl_compositor_interface impl {};
    impl.create_surface = [](wl_client* client, wl_resource* resource, std::uint32_t id) {
        wl_resource* surface = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(resource), id);
        wl_resource_set_implementation(surface, &SurfaceImpl, new TSurface, SurfaceGone);
    };
    impl.create_region = [](wl_client* client, wl_resource* resource, std::uint32_t id) {
        wl_resource* region = wl_resource_create(client, &wl_region_interface, wl_resource_get_version(resource), id);
        wl_resource_set_implementation(region, &RegionImpl, nullptr, nullptr);
    };
    return impl;
}();

struct wl_subsurface_interface SubsurfaceImpl = [] {
    struct wl_subsurface_interface impl {};
    impl.destroy = Destroy;
    IGNORE(impl, set_position);
    IGNORE(impl, place_above);
    IGNORE(impl, place_below);
    IGNORE(impl, set_sync);
    IGNORE(impl, set_desync);
    return impl;
}();

struct wl_subcompositor_interface SubcompositorImpl = [] {
    struct wl_subcompositor_interface impl {};
    impl.destroy = Destroy;
    impl.get_subsurface = [](wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource*, wl_resource*) {
        wl_resource* sub = wl_resource_create(client, &wl_subsurface_interface, wl_resource_get_version(resource), id);
        wl_resource_set_implementation(sub, &SubsurfaceImpl, nullptr, nullptr);
    };
    return impl;
}();

struct wl_output_interface OutputImpl = [] {
    struct wl_output_interface impl {};
    impl.release = Destroy;
    return impl;
}();

void OutputGone(wl_resource* resource)
{
    std::erase(State.Outputs, resource);
}

struct xdg_positioner_interface PositionerImpl = [] {
    struct xdg_positioner_interface impl {};
    impl.destroy = Destroy;
    IGNORE(impl, set_size);
    IGNORE(impl, set_anchor_rect);
    IGNORE(impl, set_anchor);
    IGNORE(impl, set_gravity);
    IGNORE(impl, set_constraint_adjustment);
    IGNORE(impl, set_offset);
    IGNORE(impl, set_reactive);
    IGNORE(impl, set_parent_size);
    IGNORE(impl, set_parent_configure);
    return impl;
}();

struct xdg_toplevel_interface ToplevelImpl = [] {
    struct xdg_toplevel_interface impl {};
    impl.destroy = Destroy;
    IGNORE(impl, set_parent);
    impl.set_title = [](wl_client*, wl_resource*, const char* title) { Note(std::string("title ") + title); };
    IGNORE(impl, set_app_id);
    IGNORE(impl, show_window_menu);
    IGNORE(impl, move);
    IGNORE(impl, resize);
    IGNORE(impl, set_max_size);
    IGNORE(impl, set_min_size);
    IGNORE(impl, set_maximized);
    IGNORE(impl, unset_maximized);
    IGNORE(impl, set_fullscreen);
    IGNORE(impl, unset_fullscreen);
    IGNORE(impl, set_minimized);
    return impl;
}();

struct xdg_surface_interface XdgSurfaceImpl = [] {
    struct xdg_surface_interface impl {};
    impl.destroy = Destroy;
    impl.get_toplevel = [](wl_client* client, wl_resource* resource, std::uint32_t id) {
        wl_resource* toplevel = wl_resource_create(client, &xdg_toplevel_interface, wl_resource_get_version(resource), id);
        Note("toplevel");
        wl_resource_set_implementation(toplevel, &ToplevelImpl, nullptr, [](wl_resource* gone) {
            if (gone == State.Toplevel)
                State.Toplevel = nullptr;
        });
        // The first toplevel is the window the scenario is played on.
        if (State.Toplevel == nullptr) {
            State.Toplevel = toplevel;
            State.XdgSurface = resource;
            State.Surface = static_cast<wl_resource*>(wl_resource_get_user_data(resource));
        }
    };
    IGNORE(impl, get_popup);
    IGNORE(impl, set_window_geometry);
    impl.ack_configure = [](wl_client*, wl_resource*, std::uint32_t) { ++State.Acks; };
    return impl;
}();

struct xdg_wm_base_interface WmBaseImpl = [] {
    struct xdg_wm_base_interface impl {};
    impl.destroy = Destroy;
    impl.create_positioner = [](wl_client* client, wl_resource* resource, std::uint32_t id) {
        wl_resource* positioner = wl_resource_create(client, &xdg_positioner_interface, wl_resource_get_version(resource), id);
        wl_resource_set_implementation(positioner, &PositionerImpl, nullptr, nullptr);
    };
    impl.get_xdg_surface = [](wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource* surface) {
        wl_resource* xdg = wl_resource_create(client, &xdg_surface_interface, wl_resource_get_version(resource), id);
        wl_resource_set_implementation(xdg, &XdgSurfaceImpl, surface, nullptr);
    };
    impl.pong = Pong;
    return impl;
}();

struct wp_viewport_interface ViewportImpl = [] {
    struct wp_viewport_interface impl {};
    impl.destroy = Destroy;
    IGNORE(impl, set_source);
    IGNORE(impl, set_destination);
    return impl;
}();

struct wp_viewporter_interface ViewporterImpl = [] {
    struct wp_viewporter_interface impl {};
    impl.destroy = Destroy;
    impl.get_viewport = [](wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource*) {
        wl_resource* viewport = wl_resource_create(client, &wp_viewport_interface, wl_resource_get_version(resource), id);
        wl_resource_set_implementation(viewport, &ViewportImpl, nullptr, nullptr);
    };
    return impl;
}();

struct wp_fractional_scale_v1_interface FractionalImpl = [] {
    struct wp_fractional_scale_v1_interface impl {};
    impl.destroy = Destroy;
    return impl;
}();

struct wp_fractional_scale_manager_v1_interface FractionalManagerImpl = [] {
    struct wp_fractional_scale_manager_v1_interface impl {};
    impl.destroy = Destroy;
    impl.get_fractional_scale = [](wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource*) {
        wl_resource* fractional = wl_resource_create(client, &wp_fractional_scale_v1_interface,
                                                     wl_resource_get_version(resource), id);
        wl_resource_set_implementation(fractional, &FractionalImpl, nullptr, [](wl_resource* gone) {
            if (gone == State.Fractional)
                State.Fractional = nullptr;
        });
        if (State.Fractional == nullptr)
            State.Fractional = fractional;
    };
    return impl;
}();

// A global whose every binding gets `impl`; `bound` is told of each.
template <typename TImpl>
void Global(const wl_interface* interface, int version, const TImpl* impl,
            void (*bound)(wl_resource*) = nullptr, void (*gone)(wl_resource*) = nullptr)
{
    struct TBinding {
        const wl_interface* Interface;
        const void* Impl;
        void (*Bound)(wl_resource*);
        void (*Gone)(wl_resource*);
    };
    auto* binding = new TBinding{interface, impl, bound, gone};
    wl_global_create(State.Display, interface, version, binding,
                     [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
                         auto* binding = static_cast<TBinding*>(data);
                         wl_resource* resource = wl_resource_create(client, binding->Interface, static_cast<int>(version), id);
                         wl_resource_set_implementation(resource, binding->Impl, nullptr, binding->Gone);
                         if (binding->Bound != nullptr)
                             binding->Bound(resource);
                     });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOCKET LOG SCENARIO\n", argv[0]);
        return 2;
    }
    State.Log = std::fopen(argv[2], "w");
    State.Scenario = argv[3];
    if (State.Log == nullptr || (State.Scenario != "plain" && State.Scenario != "sizes" && State.Scenario != "storm"
                                 && State.Scenario != "storm-sizes" && State.Scenario != "storm-states")) {
        std::fprintf(stderr, "cannot write the log or no such scenario\n");
        return 2;
    }
    State.Display = wl_display_create();
    if (wl_display_add_socket(State.Display, argv[1]) != 0) {
        std::fprintf(stderr, "cannot make the socket %s\n", argv[1]);
        return 1;
    }
    wl_display_init_shm(State.Display);
    Global(&wl_compositor_interface, 4, &CompositorImpl);
    Global(&wl_subcompositor_interface, 1, &SubcompositorImpl);
    Global(&xdg_wm_base_interface, 2, &WmBaseImpl, [](wl_resource* resource) { State.WmBase = resource; },
           [](wl_resource* resource) {
               if (resource == State.WmBase)
                   State.WmBase = nullptr;
           });
    Global(&wp_viewporter_interface, 1, &ViewporterImpl);
    Global(&wp_fractional_scale_manager_v1_interface, 1, &FractionalManagerImpl);
    // One output of 1600 x 1400 at scale 1, told to each client as it binds it.
    Global(&wl_output_interface, 3, &OutputImpl,
           [](wl_resource* output) {
               State.Outputs.push_back(output);
               wl_output_send_geometry(output, 0, 0, 400, 350, WL_OUTPUT_SUBPIXEL_UNKNOWN, "hostile", "hostile",
                                       WL_OUTPUT_TRANSFORM_NORMAL);
               wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT, 1600, 1400, 60000);
               wl_output_send_scale(output, 1);
               wl_output_send_done(output);
           },
           OutputGone);
    const auto stop = [](int, void* data) {
        wl_display_terminate(static_cast<wl_display*>(data));
        return 0;
    };
    wl_event_loop* loop = wl_display_get_event_loop(State.Display);
    wl_event_source* term = wl_event_loop_add_signal(loop, SIGTERM, stop, State.Display);
    wl_event_source* interrupt = wl_event_loop_add_signal(loop, SIGINT, stop, State.Display);
    Note("ready");
    wl_display_run(State.Display);
    wl_event_source_remove(term);
    wl_event_source_remove(interrupt);
    wl_display_destroy_clients(State.Display);
    wl_display_destroy(State.Display);
    std::fclose(State.Log);
    return 0;
}
