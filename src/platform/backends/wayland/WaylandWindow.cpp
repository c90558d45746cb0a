#include "backends/wayland/WaylandWindow.h"

#include "backends/wayland/ShmBuffer.h"
#include "backends/wayland/WaylandConnection.h"
#include "core/Exceptions.h"

#include <fractional-scale-v1-client-protocol.h>
#include <libdecor.h>
#include <viewporter-client-protocol.h>
#include <wayland-client.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Fw {

namespace {

// A picture may be drawn while the compositor still shows the one before and reads another.
constexpr std::size_t MAX_BUFFERS = 3;

TWaylandWindow& WindowOf(void* data) { return *static_cast<TWaylandWindow*>(data); }

libdecor_frame_interface FrameInterface = {
    [](libdecor_frame*, libdecor_configuration* configuration, void* data) { WindowOf(data).Configure(configuration); },
    [](libdecor_frame*, void* data) { WindowOf(data).RequestClose(); },
    [](libdecor_frame*, void* data) { WindowOf(data).CommitContent(); },
    [](libdecor_frame*, const char*, void*) {},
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
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) { WindowOf(data).PreferredScale(scale); },
};

} // namespace

TWaylandWindow::TWaylandWindow(const TWindowParams& params, IWindowEvents& events, TWaylandConnection& connection,
                               IRenderer& renderer)
    : FEvents(events), FConnection(connection), FRenderer(renderer), FWidth(std::max(1, params.ClientWidth)),
      FHeight(std::max(1, params.ClientHeight)), FBufferScale(connection.LargestOutputScale())
{
    FSurface = wl_compositor_create_surface(connection.Compositor());
    wl_surface_add_listener(FSurface, &SurfaceListener, this);
    if (connection.Viewporter() != nullptr && connection.FractionalScale() != nullptr) {
        FViewport = wp_viewporter_get_viewport(connection.Viewporter(), FSurface);
        FFractional = wp_fractional_scale_manager_v1_get_fractional_scale(connection.FractionalScale(), FSurface);
        wp_fractional_scale_v1_add_listener(FFractional, &FractionalListener, this);
    }
    FFrame = libdecor_decorate(connection.Decorations(), FSurface, &FrameInterface, this);
    if (FFrame == nullptr) {
        wl_surface_destroy(FSurface);
        throw EPlatformError("Cannot create a window: libdecor cannot frame it.");
    }
    libdecor_frame_set_app_id(FFrame, connection.AppId().c_str());
    libdecor_frame_set_title(FFrame, params.Caption.c_str());
    if (const auto* owner = dynamic_cast<const TWaylandWindow*>(params.Owner)) {
        // A box over its owner: the compositor keeps it above the owner (xdg_toplevel's parent),
        // at the size its content was laid out for.
        libdecor_frame_set_parent(FFrame, owner->FFrame);
        libdecor_frame_set_min_content_size(FFrame, FWidth, FHeight);
        libdecor_frame_set_max_content_size(FFrame, FWidth, FHeight);
        libdecor_frame_unset_capabilities(FFrame, static_cast<libdecor_capabilities>(
                                                      LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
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
    if (FFractional != nullptr)
        wp_fractional_scale_v1_destroy(FFractional);
    if (FViewport != nullptr)
        wp_viewport_destroy(FViewport);
    wl_surface_destroy(FSurface);
    FBuffers.clear();
    wl_display_flush(FConnection.Display());
}

bool TWaylandWindow::ScreenOrigin(int&, int&) const
{
    return false;
}

void TWaylandWindow::OfferTo(TAtspiBridge& bridge)
{
    FAtspi = &bridge;
    bridge.AddWindow(*this, FKeyboardFocus);
}

void TWaylandWindow::KeyboardFocus(bool focused)
{
    if (focused == FKeyboardFocus)
        return;
    FKeyboardFocus = focused;
    if (!focused)
        FEvents.FocusLost();
    if (FAtspi != nullptr)
        FAtspi->WindowActivated(*this, focused);
}

void TWaylandWindow::DeliverKey(const TAtspiKey& key, const std::optional<TKeyEvent>& event)
{
    if (FAtspi != nullptr && FAtspi->WantsKeys() && FAtspi->OfferKey(*this, key, event))
        return;
    if (event)
        FEvents.KeyDown(*event);
}

void TWaylandWindow::SetCaption(const std::string& caption)
{
    libdecor_frame_set_title(FFrame, caption.c_str());
}

void TWaylandWindow::Show()
{
    if (!FMapped) {
        libdecor_frame_map(FFrame);
        FMapped = true;
    }
    FNeedsPaint = true;
}

void TWaylandWindow::DiscardPendingInput()
{
    FConnection.DiscardInput();
}

float TWaylandWindow::Scale() const
{
    return FScale120 != 0 ? static_cast<float>(FScale120) / 120.0f : static_cast<float>(FBufferScale);
}

bool TWaylandWindow::ReadyToPaint() const
{
    return FNeedsPaint && FConfigured && FFrameCallback == nullptr;
}

bool TWaylandWindow::TakeCloseRequest()
{
    const bool requested = FCloseRequested;
    FCloseRequested = false;
    return requested;
}

void TWaylandWindow::Configure(libdecor_configuration* configuration)
{
    int width = 0, height = 0;
    bool resized = false;
    if (libdecor_configuration_get_content_size(configuration, FFrame, &width, &height) && width > 0 && height > 0
        && (width != FWidth || height != FHeight)) {
        FWidth = width;
        FHeight = height;
        resized = true;
    }
    libdecor_state* state = libdecor_state_new(FWidth, FHeight);
    libdecor_frame_commit(FFrame, state, configuration);
    libdecor_state_free(state);
    // The content does not change with the window's state (active or not): libdecor redraws the
    // title bar itself, into new buffers of its subsurfaces, which show only once our surface is
    // committed (the old ones, let go, show nothing meanwhile). libdecor asks for that commit
    // when it redraws on its own, not after a configure: the loop makes it (CommitIfDue), once
    // the events that came with the configure are handled. Not above scale 1: there libdecor
    // first draws at scale 1, until its surfaces learn their outputs, and then draws again and
    // asks for the commit itself; committing its first drawing would show it, and weston, told
    // of the second's damage in the first's buffer coordinates, leaves part of the first on the
    // screen. A new picture, with a second buffer while the compositor holds the first, is made
    // only for the first configure and a new size.
    if (!FConfigured || resized)
        FNeedsPaint = true;
    else if (Scale() == 1)
        FCommitDue = true;
    FConfigured = true;
}

void TWaylandWindow::CommitContent()
{
    wl_surface_commit(FSurface);
    FCommitDue = false;
}

void TWaylandWindow::CommitIfDue()
{
    if (FCommitDue)
        CommitContent();
}

void TWaylandWindow::Entered(wl_output* output)
{
    // The compositor names every binding of the output that the program made, libdecor's too;
    // only ours carries the scale.
    if (FConnection.OutputScale(output) == 0)
        return;
    FOutputs.insert(output);
    UpdateScale();
}

void TWaylandWindow::Left(wl_output* output)
{
    FOutputs.erase(output);
    UpdateScale();
}

void TWaylandWindow::UpdateScale()
{
    // Off every output (while it moves, or before it is first shown) it keeps the scale it had.
    if (FOutputs.empty())
        return;
    int scale = 1;
    for (wl_output* output : FOutputs)
        scale = std::max(scale, FConnection.OutputScale(output));
    if (scale != FBufferScale) {
        FBufferScale = scale;
        FNeedsPaint = true;
    }
}

void TWaylandWindow::PreferredScale(std::uint32_t scale120)
{
    if (scale120 != FScale120) {
        FScale120 = scale120;
        FNeedsPaint = true;
    }
}

void TWaylandWindow::FrameShown()
{
    wl_callback_destroy(FFrameCallback);
    FFrameCallback = nullptr;
}

TShmBuffer* TWaylandWindow::FreeBuffer(int width, int height)
{
    for (auto& buffer : FBuffers)
        if (!buffer->Busy() && buffer->Width() == width && buffer->Height() == height)
            return buffer.get();
    // A free buffer of another size is made again at this one.
    for (auto& buffer : FBuffers)
        if (!buffer->Busy()) {
            buffer.reset();
            buffer = std::make_unique<TShmBuffer>(FConnection.Shm(), width, height);
            return buffer.get();
        }
    if (FBuffers.size() >= MAX_BUFFERS)
        return nullptr;
    FBuffers.push_back(std::make_unique<TShmBuffer>(FConnection.Shm(), width, height));
    return FBuffers.back().get();
}

void TWaylandWindow::PaintAndCommit()
{
    const float scale = Scale();
    const int width = std::max(1, static_cast<int>(std::lround(static_cast<float>(FWidth) * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(static_cast<float>(FHeight) * scale)));
    TShmBuffer* buffer = FreeBuffer(width, height);
    if (buffer == nullptr)
        return;  // every buffer is still the compositor's: drawn once one comes back
    FNeedsPaint = false;
    {
        const auto target = FRenderer.CreateRenderTarget(buffer->Pixels(), scale);
        FEvents.Paint(target->Canvas(), static_cast<float>(FWidth), static_cast<float>(FHeight));
        (void)target->Pixels();  // finishes the drawing before the compositor reads the memory
    }
    wl_surface_attach(FSurface, buffer->Handle(), 0, 0);
    if (FViewport != nullptr && FScale120 != 0) {
        wl_surface_set_buffer_scale(FSurface, 1);
        wp_viewport_set_destination(FViewport, FWidth, FHeight);
    } else {
        wl_surface_set_buffer_scale(FSurface, FBufferScale);
    }
    wl_surface_damage_buffer(FSurface, 0, 0, INT32_MAX, INT32_MAX);
    FFrameCallback = wl_surface_frame(FSurface);
    wl_callback_add_listener(FFrameCallback, &FrameListener, this);
    wl_surface_commit(FSurface);
    FCommitDue = false;
    buffer->SetBusy();
    FEvents.Presented();
}

} // namespace Fw
