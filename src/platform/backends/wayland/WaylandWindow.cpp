#include "backends/wayland/WaylandWindow.h"

#include "backends/wayland/DecorationRoom.h"
#include "backends/wayland/ShmBuffer.h"
#include "backends/wayland/WaylandConnection.h"
#include "core/Exceptions.h"

#include <fractional-scale-v1-client-protocol.h>
#include <libdecor.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>

namespace Fw {

namespace {

TWaylandWindow& WindowOf(void* data) { return *static_cast<TWaylandWindow*>(data); }

libdecor_frame_interface FrameInterface = {
    [](libdecor_frame*, libdecor_configuration* configuration, void* data) { WindowOf(data).Configure(configuration); },
    [](libdecor_frame*, void* data) { WindowOf(data).RequestClose(); },
    [](libdecor_frame*, void* data) { WindowOf(data).CommitContent(); },
    [](libdecor_frame*, const char*, void*) {},  // the window has no popups to dismiss
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

const wl_surface_listener SurfaceListener = {
    [](void* data, wl_surface*, wl_output* output) { WindowOf(data).Entered(output); },
    [](void* data, wl_surface*, wl_output* output) { WindowOf(data).Left(output); },
};

const wl_callback_listener FrameListener = {
    [](void* data, wl_callback*, std::uint32_t) { WindowOf(data).FrameShown(); },
};

const wp_fractional_scale_v1_listener FractionalListener = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) { WindowOf(data).ScalePreferred(scale); },
};

// The states in which the compositor, not the window, decides its size.
constexpr int FIXED_SIZE_STATES = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN
                                  | LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT
                                  | LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM;

} // namespace

TWaylandWindow::TWaylandWindow(const TWindowParams& params, IWindowEvents& events, TWaylandConnection& connection,
                               IRenderer& renderer)
    : FEvents(events), FConnection(connection), FRenderer(renderer), FSchedule(params.ClientWidth, params.ClientHeight),
      FOwnSize{FSchedule.Width(), FSchedule.Height()},
      FScale(connection.Outputs().Largest()), FBuffers(connection.Shm())
{
    FSurface = wl_compositor_create_surface(connection.Compositor());
    wl_surface_add_listener(FSurface, &SurfaceListener, this);
    if (connection.Viewporter() != nullptr && connection.FractionalScale() != nullptr) {
        FViewport = wp_viewporter_get_viewport(connection.Viewporter(), FSurface);
        FFractional = wp_fractional_scale_manager_v1_get_fractional_scale(connection.FractionalScale(), FSurface);
        wp_fractional_scale_v1_add_listener(FFractional, &FractionalListener, this);
    }
    try {
        CheckDecorationRoom();
    } catch (...) {
        wl_surface_destroy(FSurface);
        throw;
    }
    FFrame = libdecor_decorate(connection.Decorations(), FSurface, &FrameInterface, this);
    if (FFrame == nullptr) {
        wl_surface_destroy(FSurface);
        throw EPlatformError("Cannot create a window: libdecor cannot frame it.");
    }
    libdecor_frame_set_app_id(FFrame, connection.AppId().c_str());
    libdecor_frame_set_title(FFrame, params.Caption.c_str());
    // Never smaller than the form, which is laid out for its size.
    libdecor_frame_set_min_content_size(FFrame, FSchedule.Width(), FSchedule.Height());
    const auto* owner = dynamic_cast<const TWaylandWindow*>(params.Owner);
    // A box over its owner: the compositor keeps it above the owner (xdg_toplevel's parent).
    if (owner != nullptr)
        libdecor_frame_set_parent(FFrame, owner->FFrame);
    if (owner != nullptr || params.Dialog) {
        // At the size its content was laid out for; a dialog, which waits for an answer, is not
        // put away either.
        libdecor_frame_set_max_content_size(FFrame, FSchedule.Width(), FSchedule.Height());
        libdecor_frame_unset_capabilities(
            FFrame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN
                                                       | (params.Dialog ? LIBDECOR_ACTION_MINIMIZE : 0)));
    }
    connection.AddWindow(FSurface, this);
}

TWaylandWindow::~TWaylandWindow()
{
    if (FAtspi != nullptr)
        FAtspi->RemoveWindow(*this);
    FConnection.RemoveWindow(FSurface);
    if (FFrameCallback != nullptr)
        wl_callback_destroy(FFrameCallback);
    libdecor_frame_unref(FFrame);
    if (FConfigures != nullptr)
        wl_event_queue_destroy(FConfigures);
    if (FFractional != nullptr)
        wp_fractional_scale_v1_destroy(FFractional);
    if (FViewport != nullptr)
        wp_viewport_destroy(FViewport);
    wl_surface_destroy(FSurface);
    wl_display_flush(FConnection.Display());
}

bool TWaylandWindow::ScreenOrigin(int&, int&) const
{
    return false;
}

// Assistive technology: the window is offered to the bridge, and told of when it is activated.

void TWaylandWindow::OfferTo(TAtspiBridge& bridge)
{
    FAtspi = &bridge;
    bridge.AddWindow(*this, FKeyboardFocus);
}

void TWaylandWindow::TellActivation(bool active)
{
    if (FAtspi != nullptr)
        FAtspi->WindowActivated(*this, active);
}

void TWaylandWindow::KeyboardFocusChanged(bool focused)
{
    if (focused == FKeyboardFocus)
        return;
    FKeyboardFocus = focused;
    if (!focused)
        FEvents.FocusLost();
    TellActivation(focused);
}

// A key goes to a screen reader that listens for keys first, and to the window only if the screen
// reader lets it go. The compositor repeats no keys: a held key is one press here, so no repeat
// can activate.
namespace {

TAtspiKey AtspiKeyOf(const TKeyPress& key)
{
    TAtspiKey offered{key.Pressed, key.Keycode, key.Keysym, key.Modifiers, key.Time, key.Text, !key.Text.empty()};
    if (offered.Text.empty()) {
        char name[64] = {};
        if (xkb_keysym_get_name(key.Keysym, name, sizeof name) > 0)
            offered.Text = name;
    }
    return offered;
}

} // namespace

void TWaylandWindow::KeyEvent(const TKeyPress& key)
{
    std::optional<TKeyEvent> event;
    if (key.Pressed)
        event = TKeyEvent{KeyFromKeysym(key.Keysym), key.Shift, false};
    if (FAtspi != nullptr && FAtspi->WantsKeys() && FAtspi->OfferKey(*this, AtspiKeyOf(key), event))
        return;
    if (event)
        FEvents.KeyDown(*event);
}

// A key typed during a run is dropped when it ends, after the screen reader has heard it: what it
// takes for itself is its own.
void TWaylandWindow::DiscardedKey(const TKeyPress& key)
{
    if (FAtspi != nullptr && FAtspi->WantsKeys())
        FAtspi->OfferDiscardedKey(*this, AtspiKeyOf(key));
}

void TWaylandWindow::SetCaption(const std::string& caption)
{
    CheckDecorationRoom();
    libdecor_frame_set_title(FFrame, caption.c_str());
}

void TWaylandWindow::Show()
{
    if (!FMapped) {
        CheckDecorationRoom();
        libdecor_frame_map(FFrame);
        FMapped = true;
    }
    FSchedule.Invalidate();
}

void TWaylandWindow::DiscardPendingInput()
{
    FConnection.DiscardInput();
}

bool TWaylandWindow::TakeCloseRequest()
{
    const bool requested = FCloseRequested;
    FCloseRequested = false;
    return requested;
}

// The window's configures come on a queue of their own, dispatched after everything else that
// was read with them (pings are answered first), and only the last of those read together is
// answered: libdecor acknowledges a configure only through libdecor_frame_commit, which draws
// the title bar again for every new state (7 ms each), and xdg-shell lets a client acknowledge
// the last of several configures alone. libdecor makes the xdg_surface and xdg_toplevel once
// the compositor has answered its start, within the loop: they are moved at the first configure,
// which comes on the queue of every event.
void TWaylandWindow::QueueConfigures()
{
    auto* surface = reinterpret_cast<wl_proxy*>(libdecor_frame_get_xdg_surface(FFrame));
    auto* toplevel = reinterpret_cast<wl_proxy*>(libdecor_frame_get_xdg_toplevel(FFrame));
    if (FConfigures != nullptr || surface == nullptr || toplevel == nullptr)
        return;
    FConfigures = wl_display_create_queue(FConnection.Display());
    wl_proxy_set_queue(surface, FConfigures);
    wl_proxy_set_queue(toplevel, FConfigures);
}

bool TWaylandWindow::ConfiguresQueued() const
{
    if (FConfigures == nullptr)
        return false;
    if (wl_display_prepare_read_queue(FConnection.Display(), FConfigures) != 0)
        return true;
    wl_display_cancel_read(FConnection.Display());
    return false;
}

int TWaylandWindow::DispatchConfigures()
{
    return FConfigures != nullptr ? wl_display_dispatch_queue_pending(FConnection.Display(), FConfigures) : 0;
}

void TWaylandWindow::Configure(libdecor_configuration* configuration)
{
    QueueConfigures();
    // No size, or none that fits after the title bar, leaves the size to the window.
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, FFrame, &width, &height))
        width = height = 0;
    // Without a state the window's stays as it was.
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    if (libdecor_configuration_get_window_state(configuration, &state))
        FFloating = (state & FIXED_SIZE_STATES) == 0;
    FSchedule.Configure(width, height, FFloating, Scale(), LargestContent());
    // Another configure read behind this one (its events are on the queue) answers for both.
    if (ConfiguresQueued())
        return;
    // Acknowledged at once, with the size libdecor frames now: its title bar is drawn again for
    // the new size only with the next picture (PaintAndCommit), so that a storm of configures
    // costs a drawing of the title bar for the last one alone.
    const TSize decorated = FSchedule.Decorated();
    libdecor_state* content = libdecor_state_new(decorated.Width, decorated.Height);
    libdecor_frame_commit(FFrame, content, configuration);
    libdecor_state_free(content);
}

TSize TWaylandWindow::LargestContent() const
{
    return Fw::LargestContent(FConnection.Outputs().Extent(), FOwnSize, Scale());
}

void TWaylandWindow::CommitContent()
{
    // A size acknowledged but not yet given to libdecor: the picture due for it commits the
    // surface, with the window geometry of that size (weston holds a maximised window to it).
    if (FSchedule.Decorated() != TSize{FSchedule.Width(), FSchedule.Height()})
        return;
    wl_surface_commit(FSurface);
    FSchedule.ContentCommitted();
}

void TWaylandWindow::CommitIfDue()
{
    if (FSchedule.CommitDue())
        CommitContent();
}

void TWaylandWindow::Entered(wl_output* output)
{
    // The compositor names every binding of the output that the program made, libdecor's too;
    // only ours are known by name.
    if (const std::uint32_t name = FConnection.OutputName(output); name != 0 && FScale.Entered(name, FConnection.Outputs()))
        FSchedule.Invalidate();
}

void TWaylandWindow::Left(wl_output* output)
{
    if (const std::uint32_t name = FConnection.OutputName(output); name != 0 && FScale.Left(name, FConnection.Outputs()))
        FSchedule.Invalidate();
}

void TWaylandWindow::OutputsChanged()
{
    if (FScale.Update(FConnection.Outputs()))
        FSchedule.Invalidate();
}

float TWaylandWindow::OutputHeight() const
{
    return SmallestOutputSide(&TOutputScales::Height, &TOutputScales::AnyHeight);
}

float TWaylandWindow::OutputWidth() const
{
    return SmallestOutputSide(&TOutputScales::Width, &TOutputScales::AnyWidth);
}

float TWaylandWindow::SmallestOutputSide(float (TOutputScales::*side)(std::uint32_t) const,
                                         float (TOutputScales::*any)() const) const
{
    const TOutputScales& outputs = FConnection.Outputs();
    float smallest = 0;
    for (const std::uint32_t output : FScale.Outputs())
        if (const float length = (outputs.*side)(output); length > 0 && (smallest == 0 || length < smallest))
            smallest = length;
    return smallest > 0 ? smallest : (outputs.*any)();
}

void TWaylandWindow::ScalePreferred(std::uint32_t scale120)
{
    if (FScale.Prefer(scale120))
        FSchedule.Invalidate();
}

void TWaylandWindow::FrameShown()
{
    wl_callback_destroy(FFrameCallback);
    FFrameCallback = nullptr;
    FSchedule.FrameShown();
}

void TWaylandWindow::PaintAndCommit()
{
    const float scale = Scale();
    // The scale or the outputs may have changed since the size was configured.
    FSchedule.Limit(LargestContent());
    const int logicalWidth = FSchedule.Width();
    const int logicalHeight = FSchedule.Height();
    const TSize device = DeviceSize({logicalWidth, logicalHeight}, scale);
    TShmBuffer* buffer = nullptr;
    try {
        buffer = FBuffers.Take(device.Width, device.Height);
    } catch (const std::exception&) {
        // Shown once for a streak of failures, as a failed paint is; drawn again when asked.
        FSchedule.Painting();
        FEvents.PaintFailed(std::current_exception());
        return;
    }
    if (buffer == nullptr)
        return;  // every buffer is still the compositor's: drawn once one comes back
    FSchedule.Painting();
    if (FSchedule.Decorated() != TSize{logicalWidth, logicalHeight}) {
        CheckDecorationRoom();
        libdecor_state* content = libdecor_state_new(logicalWidth, logicalHeight);
        libdecor_frame_commit(FFrame, content, nullptr);
        libdecor_state_free(content);
        FSchedule.DecorationCommitted();
    }
    {
        const auto target = FRenderer.CreateRenderTarget(buffer->Pixels(), scale);
        FEvents.Paint(target->Canvas(), static_cast<float>(logicalWidth), static_cast<float>(logicalHeight));
        (void)target->Pixels();  // finishes the drawing before the compositor reads the memory
    }
    wl_surface_attach(FSurface, buffer->Handle(), 0, 0);
    if (FViewport != nullptr && FScale.Fractional()) {
        wl_surface_set_buffer_scale(FSurface, 1);
        wp_viewport_set_destination(FViewport, logicalWidth, logicalHeight);
    } else {
        wl_surface_set_buffer_scale(FSurface, FScale.BufferScale());
    }
    wl_surface_damage_buffer(FSurface, 0, 0, INT32_MAX, INT32_MAX);
    FFrameCallback = wl_surface_frame(FSurface);
    wl_callback_add_listener(FFrameCallback, &FrameListener, this);
    wl_surface_commit(FSurface);
    FBuffers.Attached(buffer);
    FSchedule.Committed();
    FEvents.Presented();
}

} // namespace Fw
