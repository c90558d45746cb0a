#include "backends/x11/X11Backend.h"

#include "backends/linux/Keysyms.h"
#include "backends/linux/LinuxLoop.h"
#include "backends/x11/X11Display.h"
#include "backends/x11/X11Settings.h"
#include "backends/x11/X11Window.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "core/Utf8.h"

#include <xcb/shm.h>
#include <xkbcommon/xkbcommon.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <unistd.h>

namespace Fw {

namespace {

using TEvent = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// X's core error codes that name a resource that is gone.
constexpr std::uint8_t BAD_WINDOW = 3, BAD_DRAWABLE = 9;
// The core request that gives a window the keyboard.
constexpr std::uint8_t SET_INPUT_FOCUS = 42;

// The key as the registry's device event controller hands it on: the text it types where its
// keysym is a printable one (Latin-1, or Unicode's), else its keysym's name.
TAtspiKey AtspiKeyOf(const xcb_key_press_event_t& event, xkb_state* state)
{
    TAtspiKey key;
    key.Pressed = (event.response_type & 0x7f) == XCB_KEY_PRESS;
    key.Keycode = event.detail;
    key.Keysym = xkb_state_key_get_one_sym(state, event.detail);
    key.Modifiers = event.state;
    key.Time = event.time;
    char32_t code = 0;
    const std::uint32_t sym = key.Keysym;
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        code = static_cast<char32_t>(sym);
    else if ((sym & 0xFF000000) == 0x01000000 && (sym & 0xFFFFFF) >= 0xA0)
        code = static_cast<char32_t>(sym & 0xFFFFFF);
    if (code != 0) {
        key.Text = EncodeUtf8(code);
        key.IsText = true;
    } else {
        char name[64] = {};
        if (xkb_keysym_get_name(sym, name, sizeof name) > 0)
            key.Text = name;
    }
    return key;
}

bool IsInput(std::uint8_t type)
{
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        return true;
    default:
        return false;
    }
}

class TX11Backend : public IBackend {
public:
    explicit TX11Backend(std::unique_ptr<IRenderer> renderer)
        : FRenderer(std::move(renderer)), FSession(ProgramName())
    {
    }
    [[nodiscard]] const ITextMeasurer& TextMeasurer() const override { return *FRenderer; }

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override
    {
        // Checked here rather than when the display opens, so that the message box can show why.
        FRenderer->Start();
        const auto* owner = dynamic_cast<const TX11Window*>(params.Owner);
        const bool ownerFocused = owner != nullptr && owner->HasFocus();
        auto window = std::make_unique<TX11Window>(params, events, FDisplay, *FRenderer, owner, ownerFocused);
        window->Discard = [this] { DiscardInput(); };
        window->Gone = [this](xcb_window_t id) {
            FWindows.erase(id);
            FGone.insert(id);
        };
        FWindows[window->Id()] = window.get();
        FGone.erase(window->Id());
        if (TAtspiBridge* bridge = FSession.Bridge())
            window->OfferTo(*bridge);
        return window;
    }

    void RunLoop() override
    {
        FTerminated = false;
        Loop([] { return false; });
    }

    // The framework's own box runs its loop from inside a handler that a dispatch called.
    void RunLoopUntil(const std::function<bool()>& done) override { Loop(done); }

    void Terminate() override { FTerminated = true; }

    // X11 has no message box that assistive technology can read: the framework shows its own.
    [[nodiscard]] bool HasNativeMessageBox() const override { return false; }

    float WorkAreaHeight(const IWindowHost* near) const override
    {
        int x = 0, y = 0, width = 0, height = 0;
        FDisplay.WorkArea(x, y, width, height);
        const float scale = near != nullptr ? near->Scale() : FDisplay.Scale();
        return static_cast<float>(height) / scale;
    }

    float WorkAreaWidth(const IWindowHost* near) const override
    {
        int x = 0, y = 0, width = 0, height = 0;
        FDisplay.WorkArea(x, y, width, height);
        const float scale = near != nullptr ? near->Scale() : FDisplay.Scale();
        return static_cast<float>(width) / scale;
    }

private:
    // Processes events until `done` or Terminate.
    void Loop(const std::function<bool()>& done)
    {
        const int fd = xcb_get_file_descriptor(FDisplay.Connection());
        while (!FTerminated && !done()) {
            while (!FTerminated && !done()) {
                TEvent event = NextEvent();
                if (!event)
                    break;
                Dispatch(*event);
            }
            FDisplay.CheckConnection();
            if (FTerminated || done())
                break;
            PaintPending();
            if (FTerminated || done())
                break;
            xcb_flush(FDisplay.Connection());
            // Replies read meanwhile may have queued events: they are not waited for.
            if (TEvent queued{xcb_poll_for_queued_event(FDisplay.Connection()), &std::free}) {
                FQueued.push_back(std::move(queued));
                continue;
            }
            std::vector<TLoopPoll> polls{{fd, POLLIN}, FSignals.Poll()};
            FSession.AddPolls(polls);
            WaitForAny(polls);
            if (FSignals.Take()) {
                // As a window manager's close of every window: the program ends with code 0.
                for (TX11Window* window : Windows())
                    window->Events().CloseRequest();
                FTerminated = true;
            }
            FSession.Process();
        }
    }

    TEvent NextEvent()
    {
        if (!FQueued.empty()) {
            TEvent event = std::move(FQueued.front());
            FQueued.pop_front();
            return event;
        }
        return {xcb_poll_for_event(FDisplay.Connection()), &std::free};
    }

    std::vector<TX11Window*> Windows() const
    {
        std::vector<TX11Window*> windows;
        for (const auto& [id, window] : FWindows)
            windows.push_back(window);
        return windows;
    }

    TX11Window* WindowOf(xcb_window_t id) const
    {
        const auto it = FWindows.find(id);
        return it == FWindows.end() ? nullptr : it->second;
    }

    // Paints the windows that need it. A frame on the screen may report an error in a box of the
    // framework's own, whose window comes and goes meanwhile: each window is looked up again.
    void PaintPending()
    {
        bool painted = false;
        for (const auto& [id, unused] : std::map<xcb_window_t, TX11Window*>(FWindows))
            if (TX11Window* window = WindowOf(id); window != nullptr && window->NeedsPaint()) {
                window->PaintAndPresent();
                painted = true;
                window->Events().Presented();
            }
        // Assistive technology is looked for once the first frame is on the screen, so that
        // start-up waits for no bus.
        if (painted && FSession.FramePresented())
            for (TX11Window* window : Windows())
                window->OfferTo(*FSession.Bridge());
    }

    // Input that queued while a handler ran is dropped; keys go to the screen reader all the same.
    // Everything else is kept, in order, for the loop.
    void DiscardInput()
    {
        xcb_connection_t* c = FDisplay.Connection();
        // A round trip: everything the server sent before it is read.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        FDisplay.CheckConnection();
        std::deque<TEvent> kept;
        auto sift = [&](TEvent event) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (!IsInput(type)) {
                kept.push_back(std::move(event));
                return;
            }
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(*event);
                FKeysDown.set(key.detail, type == XCB_KEY_PRESS);
                if (TX11Window* window = WindowOf(key.event))
                    FSession.DiscardedKey(*window, AtspiKeyOf(key, FDisplay.KeyState()));
            }
        };
        while (!FQueued.empty()) {
            TEvent event = std::move(FQueued.front());
            FQueued.pop_front();
            sift(std::move(event));
        }
        while (TEvent event{xcb_poll_for_event(c), &std::free})
            sift(std::move(event));
        FQueued = std::move(kept);
    }

    void Dispatch(const xcb_generic_event_t& event)
    {
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == 0) {
            HandleError(reinterpret_cast<const xcb_generic_error_t&>(event));
            return;
        }
        if (type == FDisplay.XkbEventBase()) {
            FDisplay.HandleXkbEvent(event);
            return;
        }
        if (type == FDisplay.ShmCompletionEvent() && FDisplay.ShmCompletionEvent() != 0) {
            const auto& done = reinterpret_cast<const xcb_shm_completion_event_t&>(event);
            if (TX11Window* window = WindowOf(done.drawable))
                window->ShmCompleted();
            return;
        }
        switch (type) {
        case XCB_EXPOSE:
            if (TX11Window* window = WindowOf(reinterpret_cast<const xcb_expose_event_t&>(event).window))
                window->Invalidate();
            break;
        case XCB_MAP_NOTIFY:
            if (TX11Window* window = WindowOf(reinterpret_cast<const xcb_map_notify_event_t&>(event).window))
                window->Mapped();
            break;
        case XCB_UNMAP_NOTIFY:
            // Minimised, or withdrawn by the window manager: nothing to paint until it is back.
            if (TX11Window* window = WindowOf(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window))
                window->Unmapped();
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (TX11Window* window = WindowOf(configure.window))
                window->Resized(configure.width, configure.height);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // Destroyed by another client: as a close of the window.
            if (TX11Window* window = WindowOf(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window)) {
                FWindows.erase(window->Id());
                FGone.insert(window->Id());
                window->Events().CloseRequest();
            }
            break;
        case XCB_CLIENT_MESSAGE:
            HandleClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event));
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if ((property.window == FDisplay.Root() && property.atom == XCB_ATOM_RESOURCE_MANAGER)
                || (property.window == FDisplay.SettingsOwner()
                    && property.atom == FDisplay.Atom(TAtom::_XSETTINGS_SETTINGS)))
                FollowScale();
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            // A grab's focus moves (a window manager's key binding, a menu) leave the window its own.
            if (focus.mode == XCB_NOTIFY_MODE_GRAB || focus.mode == XCB_NOTIFY_MODE_UNGRAB
                || focus.detail == XCB_NOTIFY_DETAIL_POINTER)
                break;
            if (TX11Window* window = WindowOf(focus.event))
                FSession.Activation(*window, window->Focused(), type == XCB_FOCUS_IN);
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
            const bool pressed = type == XCB_KEY_PRESS;
            const bool repeat = pressed && FKeysDown.test(key.detail);
            FKeysDown.set(key.detail, pressed);
            if (TX11Window* window = WindowOf(key.event)) {
                const TAtspiKey atspi = AtspiKeyOf(key, FDisplay.KeyState());
                std::optional<TKeyEvent> down;
                if (pressed)
                    down = TKeyEvent{KeyFromKeysym(atspi.Keysym), ShiftFromX(key.state), repeat};
                FSession.Key(*window, atspi, down);
            }
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& button = reinterpret_cast<const xcb_button_press_event_t&>(event);
            // Buttons 4 to 7 are the wheel's turns, which nothing here reads.
            if (button.detail >= 4 && button.detail <= 7)
                break;
            if (TX11Window* window = WindowOf(button.event))
                window->Events().MouseEvent(
                    {type == XCB_BUTTON_PRESS ? TMouseEvent::TKind::Down : TMouseEvent::TKind::Up,
                     button.detail == 3 ? TMouseButton::Right : button.detail == 2 ? TMouseButton::Middle
                                                                                   : TMouseButton::Left,
                     button.event_x / window->Scale(), button.event_y / window->Scale(), ShiftFromX(button.state)});
            break;
        }
        case XCB_MOTION_NOTIFY:
        case XCB_ENTER_NOTIFY: {
            // The same layout for both where it is read: the window, the place, the modifiers.
            const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            if (TX11Window* window = WindowOf(motion.event))
                window->Events().MouseEvent({TMouseEvent::TKind::Move, TMouseButton::Left,
                                             motion.event_x / window->Scale(), motion.event_y / window->Scale(),
                                             ShiftFromX(motion.state)});
            break;
        }
        case XCB_LEAVE_NOTIFY: {
            const auto& leave = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
            // Leaving for a grab (a click held) is no leave: the button's release comes here.
            if (leave.mode != XCB_NOTIFY_MODE_NORMAL)
                break;
            if (TX11Window* window = WindowOf(leave.event))
                window->Events().MouseEvent({TMouseEvent::TKind::Leave, TMouseButton::Left, -1, -1, 0});
            break;
        }
        default:
            break;
        }
    }

    void HandleClientMessage(const xcb_client_message_event_t& message)
    {
        if (message.type == FDisplay.Atom(TAtom::MANAGER) && message.window == FDisplay.Root()
            && message.data.data32[1] == FDisplay.Atom(TAtom::XSETTINGS_SELECTION)) {
            // A settings daemon started.
            FDisplay.FindSettingsOwner();
            FollowScale();
            return;
        }
        if (message.type != FDisplay.Atom(TAtom::WM_PROTOCOLS) || message.format != 32)
            return;
        const xcb_atom_t protocol = message.data.data32[0];
        if (protocol == FDisplay.Atom(TAtom::_NET_WM_PING)) {
            // Answered at once, so that the window manager never takes the program for hung.
            xcb_client_message_event_t pong = message;
            pong.window = FDisplay.Root();
            xcb_send_event(FDisplay.Connection(), 0, FDisplay.Root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&pong));
            xcb_flush(FDisplay.Connection());
        } else if (protocol == FDisplay.Atom(TAtom::WM_DELETE_WINDOW)) {
            if (TX11Window* window = WindowOf(message.window))
                window->Events().CloseRequest();
        }
    }

    void FollowScale()
    {
        if (!FDisplay.ReadScale())
            return;
        for (TX11Window* window : Windows())
            window->Rescale(FDisplay.Scale());
    }

    // An error about a window of ours that is gone (destroyed by another client, or by us while a
    // request on it was under way) is moot. Any other is a fault: one line, and the end.
    void HandleError(const xcb_generic_error_t& error)
    {
        if ((error.error_code == BAD_WINDOW || error.error_code == BAD_DRAWABLE)
            && (FGone.count(error.resource_id) != 0 || WindowOf(error.resource_id) != nullptr)) {
            if (TX11Window* window = WindowOf(error.resource_id)) {
                FWindows.erase(error.resource_id);
                FGone.insert(error.resource_id);
                window->Events().CloseRequest();
            }
            return;
        }
        // Taking the keyboard races the window manager, which may not have shown the window yet:
        // the window then gets it from the window manager instead.
        if (error.major_code == SET_INPUT_FOCUS)
            return;
        std::fprintf(stderr, "%s: The X server \"%s\" refused a request: error %u (request %u.%u, resource 0x%x).\n",
                     ProgramName().c_str(), FDisplay.Name().c_str(), error.error_code, error.major_code,
                     error.minor_code, error.resource_id);
        std::fflush(stderr);
        _exit(1);
    }

    std::unique_ptr<IRenderer> FRenderer;
    TX11Display FDisplay;
    TTerminationSignals FSignals;
    std::map<xcb_window_t, TX11Window*> FWindows;
    // Ours once, gone now: errors about them are moot.
    std::set<xcb_window_t> FGone;
    std::deque<TEvent> FQueued;
    std::bitset<256> FKeysDown;
    bool FTerminated = false;
    // Last, so that the bridge goes first.
    TLinuxSession FSession;
};

} // namespace

std::unique_ptr<IBackend> CreateX11Backend(std::unique_ptr<IRenderer> renderer)
{
    return std::make_unique<TX11Backend>(std::move(renderer));
}

} // namespace Fw
