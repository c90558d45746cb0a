#include "backends/atspi/AtspiBridge.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace Fw {

namespace {

constexpr const char* ROOT_PATH = "/org/a11y/atspi/accessible/root";
constexpr const char* NULL_PATH = "/org/a11y/atspi/null";
constexpr const char* NODE_PREFIX = "/org/a11y/atspi/accessible/w";
constexpr const char* REGISTRY = "org.a11y.atspi.Registry";
constexpr const char* IFACE_ACCESSIBLE = "org.a11y.atspi.Accessible";
constexpr const char* IFACE_APPLICATION = "org.a11y.atspi.Application";
constexpr const char* IFACE_COMPONENT = "org.a11y.atspi.Component";
constexpr const char* IFACE_ACTION = "org.a11y.atspi.Action";
constexpr const char* IFACE_TEXT = "org.a11y.atspi.Text";
constexpr const char* IFACE_PROPERTIES = "org.freedesktop.DBus.Properties";
constexpr const char* EVENT_OBJECT = "org.a11y.atspi.Event.Object";
constexpr const char* EVENT_WINDOW = "org.a11y.atspi.Event.Window";

// AT-SPI's numbers for roles, states, coordinate types and layers (atspi-constants.h).
enum : std::uint32_t { ROLE_ALERT = 2, ROLE_FRAME = 23, ROLE_IMAGE = 27, ROLE_LABEL = 29, ROLE_PUSH_BUTTON = 43, ROLE_APPLICATION = 75 };
enum : std::uint32_t {
    STATE_ACTIVE = 1,
    STATE_BUSY = 3,
    STATE_ENABLED = 8,
    STATE_FOCUSABLE = 11,
    STATE_FOCUSED = 12,
    STATE_PRESSED = 20,
    STATE_SENSITIVE = 24,
    STATE_SHOWING = 25,
    STATE_VISIBLE = 30,
};
enum : std::uint32_t { COORD_SCREEN = 0, COORD_WINDOW = 1, COORD_PARENT = 2 };
enum : std::uint32_t { LAYER_WIDGET = 3, LAYER_WINDOW = 7 };

struct TMessageDeleter {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using TMessage = std::unique_ptr<DBusMessage, TMessageDeleter>;

struct TConnectionDeleter {
    void operator()(DBusConnection* c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using TConnection = std::unique_ptr<DBusConnection, TConnectionDeleter>;

// The session bus's address as the environment gives it, or the per-user bus socket. libdbus's
// own default would fall back to X11 autolaunch, which starts a bus.
std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::string path = std::string(runtime) + "/bus";
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return "unix:path=" + path;
    }
    return {};
}

// A private connection to `address`, registered on its bus; nullptr if that fails.
TConnection Connect(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    TConnection connection(dbus_connection_open_private(address.c_str(), &error));
    if (connection) {
        dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
        if (!dbus_bus_register(connection.get(), &error))
            connection.reset();
    }
    dbus_error_free(&error);
    return connection;
}

// A method call that may not start a service that is not running.
TMessage MethodCall(const char* destination, const char* path, const char* iface, const char* method)
{
    TMessage message(dbus_message_new_method_call(destination, path, iface, method));
    dbus_message_set_auto_start(message.get(), FALSE);
    return message;
}

TMessage CallAndWait(DBusConnection* connection, DBusMessage* message)
{
    DBusError error;
    dbus_error_init(&error);
    TMessage reply(dbus_connection_send_with_reply_and_block(connection, message, 2000, &error));
    dbus_error_free(&error);
    return reply;
}

// Builders for the few shapes of values AT-SPI exchanges.
void AppendString(DBusMessageIter& iter, const std::string& text)
{
    const char* value = text.c_str();
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &value);
}

void AppendInt(DBusMessageIter& iter, std::int32_t value)
{
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &value);
}

void AppendUInt(DBusMessageIter& iter, std::uint32_t value)
{
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &value);
}

void AppendBool(DBusMessageIter& iter, bool value)
{
    const dbus_bool_t flag = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &flag);
}

// An object reference, (so): a bus name and an object path.
void AppendReference(DBusMessageIter& iter, const std::string& bus, const std::string& path)
{
    DBusMessageIter ref;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &ref);
    AppendString(ref, bus);
    const char* value = path.c_str();
    dbus_message_iter_append_basic(&ref, DBUS_TYPE_OBJECT_PATH, &value);
    dbus_message_iter_close_container(&iter, &ref);
}

template <class F>
void AppendVariant(DBusMessageIter& iter, const char* signature, F append)
{
    DBusMessageIter variant;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, signature, &variant);
    append(variant);
    dbus_message_iter_close_container(&iter, &variant);
}

// The number of characters in UTF-8 `text`, and the byte where character `index` starts.
std::int32_t CharacterCount(std::string_view text)
{
    std::int32_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::size_t ByteOfCharacter(std::string_view text, std::int32_t index)
{
    std::size_t byte = 0;
    for (std::int32_t n = 0; byte < text.size(); ++byte)
        if ((static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80 && n++ == index)
            return byte;
    return text.size();
}

std::string Substring(std::string_view text, std::int32_t start, std::int32_t end)
{
    const std::int32_t count = CharacterCount(text);
    start = std::clamp(start, 0, count);
    end = end < 0 ? count : std::clamp(end, start, count);
    const std::size_t from = ByteOfCharacter(text, start);
    return std::string(text.substr(from, ByteOfCharacter(text, end) - from));
}

std::uint32_t RoleNumber(TAccRole role)
{
    switch (role) {
    case TAccRole::Frame: return ROLE_FRAME;
    case TAccRole::PushButton: return ROLE_PUSH_BUTTON;
    case TAccRole::Label: return ROLE_LABEL;
    case TAccRole::Image: return ROLE_IMAGE;
    case TAccRole::Alert: return ROLE_ALERT;
    }
    return 0;
}

const char* RoleName(TAccRole role)
{
    switch (role) {
    case TAccRole::Frame: return "frame";
    case TAccRole::PushButton: return "push button";
    case TAccRole::Label: return "label";
    case TAccRole::Image: return "image";
    case TAccRole::Alert: return "alert";
    }
    return "unknown";
}

} // namespace

class TAtspiBridge::TImpl {
public:
    TImpl(std::string appName, std::function<void()> wake) : FAppName(std::move(appName)), FWake(std::move(wake)) {}
    ~TImpl()
    {
        StopWatcher();
        Leave();
        FSession.reset();
    }

    void Start()
    {
        const std::string address = SessionBusAddress();
        if (address.empty())
            return;
        FSession = Connect(address);
        if (!FSession)
            return;
        dbus_connection_add_filter(FSession.get(), &TImpl::SessionFilter, this, nullptr);
        // Told when the launcher comes or goes and when the switches change.
        dbus_bus_add_match(FSession.get(),
                           "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.a11y.Bus'",
                           nullptr);
        dbus_bus_add_match(FSession.get(),
                           "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                           "path='/org/a11y/bus',arg0='org.a11y.Status'",
                           nullptr);
        Refresh();
        StartWatcher();
    }

    void AddWindow(IAtspiWindow& window, bool active)
    {
        FWindows.push_back({&window, ++FLastWindowNumber, active, ACC_NO_NODE, nullptr});
        FWindows.back().Sink = std::make_unique<TSink>(*this, FWindows.back().Number);
        if (FA11y)
            Attach(FWindows.back());
    }

    void RemoveWindow(IAtspiWindow& window)
    {
        const auto it = std::find_if(FWindows.begin(), FWindows.end(), [&](const TWindow& w) { return w.Window == &window; });
        if (it == FWindows.end())
            return;
        if (IAccessibleTree* tree = window.Events().AccessibleTree())
            tree->AttachSink(nullptr);
        FWindows.erase(it);
    }

    void WindowActivated(IAtspiWindow& window, bool active)
    {
        for (TWindow& w : FWindows)
            if (w.Window == &window && w.Active != active) {
                w.Active = active;
                if (FA11y) {
                    SendEvent(NodePath(w.Number, ACC_ROOT), EVENT_WINDOW, active ? "Activate" : "Deactivate", "", 0, 0);
                    SendStateChanged(w.Number, ACC_ROOT, "active", active);
                }
            }
    }

    void Process()
    {
        for (int round = 0; round < 64; ++round) {
            bool any = Drain(FSession.get());
            any |= Drain(FA11y.get());
            if (!any)
                break;
        }
        if (FSession && !dbus_connection_get_is_connected(FSession.get())) {
            // The session is over: nobody can reach us any more.
            Leave();
            FSession.reset();
        } else if (FA11y && !dbus_connection_get_is_connected(FA11y.get())) {
            Leave();
        }
        // Replies are out: now the actions asked for may hold the UI thread.
        if (FActionsRequested) {
            FActionsRequested = false;
            // An action may open a window (an error's box), which joins the list meanwhile.
            std::vector<IAccessibleTree*> trees;
            for (TWindow& w : FWindows)
                if (IAccessibleTree* tree = w.Window->Events().AccessibleTree())
                    trees.push_back(tree);
            for (IAccessibleTree* tree : trees)
                tree->RunRequestedActions();
        }
        UpdateWatchedSockets();
    }

private:
    class TSink : public IAccessibleSink {
    public:
        TSink(TImpl& impl, int window) : FImpl(impl), FWindow(window) {}
        void Notify(const TAccEvent& event) override { FImpl.Notify(FWindow, event); }

    private:
        TImpl& FImpl;
        int FWindow;
    };

    struct TWindow {
        IAtspiWindow* Window;
        int Number;
        bool Active;
        TAccNodeId LastFocused;
        std::unique_ptr<TSink> Sink;
    };

    // Reads what the connection has and dispatches all of it; true if anything came.
    static bool Drain(DBusConnection* connection)
    {
        if (connection == nullptr || !dbus_connection_get_is_connected(connection))
            return false;
        dbus_connection_read_write(connection, 0);
        bool any = false;
        while (dbus_connection_get_dispatch_status(connection) == DBUS_DISPATCH_DATA_REMAINS) {
            dbus_connection_dispatch(connection);
            any = true;
        }
        return any;
    }

    // Joins or leaves the accessibility bus as org.a11y.Status says now.
    void Refresh()
    {
        const bool wanted = AssistiveTechnologyOn();
        if (wanted && !FA11y)
            Join();
        else if (!wanted && FA11y)
            Leave();
    }

    bool AssistiveTechnologyOn()
    {
        // Asking org.a11y.Bus anything while nobody owns it would have the session bus start the
        // launcher: look first.
        DBusError error;
        dbus_error_init(&error);
        const bool owned = dbus_bus_name_has_owner(FSession.get(), "org.a11y.Bus", &error);
        dbus_error_free(&error);
        if (!owned)
            return false;
        TMessage call = MethodCall("org.a11y.Bus", "/org/a11y/bus", IFACE_PROPERTIES, "GetAll");
        const char* iface = "org.a11y.Status";
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID);
        TMessage reply = CallAndWait(FSession.get(), call.get());
        if (!reply || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
            return false;
        bool on = false;
        DBusMessageIter iter, dict;
        if (!dbus_message_iter_init(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
            return false;
        for (dbus_message_iter_recurse(&iter, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
             dbus_message_iter_next(&dict)) {
            DBusMessageIter entry, variant;
            dbus_message_iter_recurse(&dict, &entry);
            const char* name = nullptr;
            dbus_message_iter_get_basic(&entry, &name);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &variant);
            if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN)
                continue;
            dbus_bool_t value = FALSE;
            dbus_message_iter_get_basic(&variant, &value);
            if (value && (std::strcmp(name, "IsEnabled") == 0 || std::strcmp(name, "ScreenReaderEnabled") == 0))
                on = true;
        }
        return on;
    }

    void Join()
    {
        TMessage call = MethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        TMessage reply = CallAndWait(FSession.get(), call.get());
        const char* address = nullptr;
        if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
            return;
        FA11y = Connect(address);
        if (!FA11y)
            return;
        FUniqueName = dbus_bus_get_unique_name(FA11y.get());
        dbus_connection_add_filter(FA11y.get(), &TImpl::A11yFilter, this, nullptr);
        // A registry that starts again has forgotten us.
        dbus_bus_add_match(FA11y.get(),
                           "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                           "arg0='org.a11y.atspi.Registry'",
                           nullptr);
        Embed();
        for (TWindow& w : FWindows)
            Attach(w);
    }

    // Offers the application to the registry, which the accessibility bus starts if it is not
    // running yet. Its answer, the desktop, is known already.
    void Embed()
    {
        TMessage embed(dbus_message_new_method_call(REGISTRY, ROOT_PATH, "org.a11y.atspi.Socket", "Embed"));
        DBusMessageIter iter;
        dbus_message_iter_init_append(embed.get(), &iter);
        AppendReference(iter, FUniqueName, ROOT_PATH);
        dbus_message_set_no_reply(embed.get(), TRUE);
        dbus_connection_send(FA11y.get(), embed.get(), nullptr);
        dbus_connection_flush(FA11y.get());
    }

    void Attach(TWindow& w)
    {
        if (IAccessibleTree* tree = w.Window->Events().AccessibleTree()) {
            tree->AttachSink(w.Sink.get());
            w.LastFocused = tree->FocusedNode();
        }
    }

    void Leave()
    {
        for (TWindow& w : FWindows)
            if (IAccessibleTree* tree = w.Window->Events().AccessibleTree())
                tree->AttachSink(nullptr);
        if (!FA11y)
            return;
        if (dbus_connection_get_is_connected(FA11y.get())) {
            TMessage unembed = MethodCall(REGISTRY, ROOT_PATH, "org.a11y.atspi.Socket", "Unembed");
            DBusMessageIter iter;
            dbus_message_iter_init_append(unembed.get(), &iter);
            AppendReference(iter, FUniqueName, ROOT_PATH);
            dbus_message_set_no_reply(unembed.get(), TRUE);
            dbus_connection_send(FA11y.get(), unembed.get(), nullptr);
            dbus_connection_flush(FA11y.get());
        }
        FA11y.reset();
        FActionsRequested = false;
    }

    // The helper thread: waits until a watched socket has something, wakes the loop, and waits
    // again once Process has read it.
    void StartWatcher()
    {
        if (pipe(FWakePipe) != 0)
            return;
        UpdateWatchedSockets();
        FWatcher = std::thread([this] { Watch(); });
    }

    void StopWatcher()
    {
        if (!FWatcher.joinable())
            return;
        {
            const std::lock_guard lock(FMutex);
            FStopping = true;
            FProcessed = true;
        }
        FChanged.notify_all();
        const char byte = 0;
        (void)!write(FWakePipe[1], &byte, 1);
        FWatcher.join();
        close(FWakePipe[0]);
        close(FWakePipe[1]);
    }

    void UpdateWatchedSockets()
    {
        int session = -1, a11y = -1;
        if (FSession)
            dbus_connection_get_unix_fd(FSession.get(), &session);
        if (FA11y)
            dbus_connection_get_unix_fd(FA11y.get(), &a11y);
        {
            const std::lock_guard lock(FMutex);
            FSessionFd = session;
            FA11yFd = a11y;
            FProcessed = true;
        }
        FChanged.notify_all();
    }

    void Watch()
    {
        for (;;) {
            pollfd fds[3] = {{FWakePipe[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
            {
                // A wake-up the loop lost (its queue was full) is repeated after a while.
                std::unique_lock lock(FMutex);
                if (!FChanged.wait_for(lock, std::chrono::seconds(1), [this] { return FProcessed; })) {
                    lock.unlock();
                    FWake();
                    continue;
                }
                if (FStopping)
                    return;
                fds[1].fd = FSessionFd;
                fds[2].fd = FA11yFd;
            }
            if (poll(fds, 3, -1) <= 0)
                continue;
            if (fds[0].revents != 0)
                return;
            {
                const std::lock_guard lock(FMutex);
                FProcessed = false;
            }
            FWake();
        }
    }

    static DBusHandlerResult SessionFilter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<TImpl*>(data);
        if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")
            || dbus_message_is_signal(message, IFACE_PROPERTIES, "PropertiesChanged"))
            self->Refresh();
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    static DBusHandlerResult A11yFilter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<TImpl*>(data);
        if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
            const char* name = nullptr;
            const char* oldOwner = nullptr;
            const char* newOwner = nullptr;
            if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                      DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)
                && *newOwner != '\0' && *oldOwner != '\0')
                self->Embed();
        }
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        self->Answer(message);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    // Which object a path names: the application, a window's node, or nothing.
    struct TTarget {
        bool App = false;
        TWindow* Window = nullptr;
        TAccNodeId Node = ACC_NO_NODE;
        TAccNode Desc;
    };

    TTarget Resolve(const char* path)
    {
        TTarget target;
        if (path == nullptr)
            return target;
        if (std::strcmp(path, ROOT_PATH) == 0) {
            target.App = true;
            return target;
        }
        const std::size_t prefix = std::strlen(NODE_PREFIX);
        if (std::strncmp(path, NODE_PREFIX, prefix) != 0)
            return target;
        int number = 0, node = 0;
        if (std::sscanf(path + prefix, "%dn%d", &number, &node) != 2)
            return target;
        for (TWindow& w : FWindows)
            if (w.Number == number)
                if (IAccessibleTree* tree = w.Window->Events().AccessibleTree(); tree != nullptr && tree->Describe(node, target.Desc)) {
                    target.Window = &w;
                    target.Node = node;
                }
        return target;
    }

    static std::string NodePath(int window, TAccNodeId node)
    {
        return NODE_PREFIX + std::to_string(window) + "n" + std::to_string(node);
    }

    static IAccessibleTree& Tree(const TTarget& t) { return *t.Window->Window->Events().AccessibleTree(); }

    void AppendNode(DBusMessageIter& iter, const TTarget& t, TAccNodeId node) const
    {
        if (node == ACC_NO_NODE)
            AppendReference(iter, "", NULL_PATH);
        else
            AppendReference(iter, FUniqueName, NodePath(t.Window->Number, node));
    }

    void AppendParent(DBusMessageIter& iter, const TTarget& t) const
    {
        if (t.App)
            AppendReference(iter, REGISTRY, ROOT_PATH);
        else if (t.Node == ACC_ROOT)
            AppendReference(iter, FUniqueName, ROOT_PATH);
        else
            AppendNode(iter, t, t.Desc.Parent);
    }

    std::vector<std::string> ChildPaths(const TTarget& t) const
    {
        std::vector<std::string> paths;
        if (t.App) {
            for (const TWindow& w : FWindows)
                paths.push_back(NodePath(w.Number, ACC_ROOT));
        } else {
            for (TAccNodeId child : Tree(t).Children(t.Node))
                paths.push_back(NodePath(t.Window->Number, child));
        }
        return paths;
    }

    std::vector<const char*> Interfaces(const TTarget& t) const
    {
        if (t.App)
            return {IFACE_ACCESSIBLE, IFACE_APPLICATION};
        std::vector<const char*> interfaces{IFACE_ACCESSIBLE, IFACE_COMPONENT};
        if (!t.Desc.Actions.empty())
            interfaces.push_back(IFACE_ACTION);
        if (t.Desc.Role == TAccRole::Label)
            interfaces.push_back(IFACE_TEXT);
        return interfaces;
    }

    static bool Implements(const std::vector<const char*>& interfaces, const char* iface)
    {
        return std::any_of(interfaces.begin(), interfaces.end(),
                           [iface](const char* i) { return std::strcmp(i, iface) == 0; });
    }

    // The node's extents in device pixels, in the coordinates AT-SPI asks for.
    struct TExtents {
        std::int32_t X, Y, Width, Height;
    };
    TExtents Extents(const TTarget& t, std::uint32_t coordType) const
    {
        const float scale = t.Window->Window->Scale();
        const TRectF& b = t.Desc.Bounds;
        TExtents e{static_cast<std::int32_t>(std::lround(b.Left * scale)), static_cast<std::int32_t>(std::lround(b.Top * scale)),
                   static_cast<std::int32_t>(std::lround(b.Width() * scale)),
                   static_cast<std::int32_t>(std::lround(b.Height() * scale))};
        // The window's parent is the application, which has no place: its coordinates are the screen's.
        if (coordType == COORD_SCREEN || (coordType == COORD_PARENT && t.Node == ACC_ROOT)) {
            int x = 0, y = 0;
            if (t.Window->Window->ScreenOrigin(x, y)) {
                e.X += x;
                e.Y += y;
            }
        }
        return e;
    }

    // A point in `coordType` coordinates as client device-independent pixels.
    TPointF ClientPoint(const TTarget& t, std::int32_t x, std::int32_t y, std::uint32_t coordType) const
    {
        if (coordType == COORD_SCREEN) {
            int ox = 0, oy = 0;
            if (t.Window->Window->ScreenOrigin(ox, oy)) {
                x -= ox;
                y -= oy;
            }
        }
        const float scale = t.Window->Window->Scale();
        return {static_cast<float>(x) / scale, static_cast<float>(y) / scale};
    }

    std::pair<std::uint32_t, std::uint32_t> StateBits(const TTarget& t) const
    {
        std::uint64_t bits = 0;
        const auto set = [&bits](std::uint32_t state) { bits |= std::uint64_t{1} << state; };
        const TAccStates s = t.Desc.States;
        if (s & asEnabled) {
            set(STATE_ENABLED);
            set(STATE_SENSITIVE);
        }
        if (s & asVisible) {
            set(STATE_VISIBLE);
            set(STATE_SHOWING);
        }
        if (s & asFocusable)
            set(STATE_FOCUSABLE);
        if (s & asFocused)
            set(STATE_FOCUSED);
        if (s & asPressed)
            set(STATE_PRESSED);
        if (s & asBusy)
            set(STATE_BUSY);
        if (t.Node == ACC_ROOT && t.Window->Active)
            set(STATE_ACTIVE);
        return {static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    }

    // Appends the value of property `name` of `iface`; false if there is none.
    bool AppendProperty(DBusMessageIter& iter, const TTarget& t, std::string_view iface, std::string_view name)
    {
        if (iface == IFACE_ACCESSIBLE) {
            if (name == "Name") {
                AppendVariant(iter, "s", [&](auto& v) { AppendString(v, t.App ? FAppName : t.Desc.Name); });
            } else if (name == "Description" || name == "Locale" || name == "HelpText") {
                AppendVariant(iter, "s", [&](auto& v) { AppendString(v, ""); });
            } else if (name == "AccessibleId") {
                AppendVariant(iter, "s", [&](auto& v) { AppendString(v, t.App ? "" : t.Desc.AutomationId); });
            } else if (name == "Parent") {
                AppendVariant(iter, "(so)", [&](auto& v) { AppendParent(v, t); });
            } else if (name == "ChildCount") {
                AppendVariant(iter, "i", [&](auto& v) { AppendInt(v, static_cast<std::int32_t>(ChildPaths(t).size())); });
            } else {
                return false;
            }
            return true;
        }
        if (iface == IFACE_APPLICATION && t.App) {
            if (name == "ToolkitName")
                AppendVariant(iter, "s", [&](auto& v) { AppendString(v, "Tarrowby"); });
            else if (name == "Version")
                AppendVariant(iter, "s", [&](auto& v) { AppendString(v, "1.0"); });
            else if (name == "AtspiVersion")
                AppendVariant(iter, "s", [&](auto& v) { AppendString(v, "2.1"); });
            else if (name == "Id")
                AppendVariant(iter, "i", [&](auto& v) { AppendInt(v, FAppId); });
            else
                return false;
            return true;
        }
        if (iface == IFACE_ACTION && !t.App && name == "NActions") {
            AppendVariant(iter, "i", [&](auto& v) { AppendInt(v, static_cast<std::int32_t>(t.Desc.Actions.size())); });
            return true;
        }
        if (iface == IFACE_TEXT && !t.App && t.Desc.Role == TAccRole::Label) {
            if (name == "CharacterCount")
                AppendVariant(iter, "i", [&](auto& v) { AppendInt(v, CharacterCount(t.Desc.Name)); });
            else if (name == "CaretOffset")
                AppendVariant(iter, "i", [&](auto& v) { AppendInt(v, 0); });
            else
                return false;
            return true;
        }
        return false;
    }

    void AppendAllProperties(DBusMessageIter& iter, const TTarget& t, std::string_view iface)
    {
        static constexpr std::pair<std::string_view, std::string_view> ALL[] = {
            {IFACE_ACCESSIBLE, "Name"},          {IFACE_ACCESSIBLE, "Description"},    {IFACE_ACCESSIBLE, "Parent"},
            {IFACE_ACCESSIBLE, "ChildCount"},    {IFACE_ACCESSIBLE, "Locale"},         {IFACE_ACCESSIBLE, "AccessibleId"},
            {IFACE_APPLICATION, "ToolkitName"}, {IFACE_APPLICATION, "Version"},      {IFACE_APPLICATION, "AtspiVersion"},
            {IFACE_APPLICATION, "Id"},           {IFACE_ACTION, "NActions"},           {IFACE_TEXT, "CharacterCount"},
            {IFACE_TEXT, "CaretOffset"},
        };
        DBusMessageIter dict;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
        for (const auto& [i, name] : ALL) {
            if (i != iface)
                continue;
            DBusMessageIter entry;
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            AppendString(entry, std::string(name));
            if (!AppendProperty(entry, t, iface, name))
                dbus_message_iter_abandon_container(&dict, &entry);
            else
                dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&iter, &dict);
    }

    void Reply(DBusMessage* call, const std::function<void(DBusMessageIter&)>& append)
    {
        TMessage reply(dbus_message_new_method_return(call));
        DBusMessageIter iter;
        dbus_message_iter_init_append(reply.get(), &iter);
        append(iter);
        dbus_connection_send(FA11y.get(), reply.get(), nullptr);
    }

    void ReplyError(DBusMessage* call, const char* name, const char* text)
    {
        TMessage reply(dbus_message_new_error(call, name, text));
        dbus_connection_send(FA11y.get(), reply.get(), nullptr);
    }

    void Answer(DBusMessage* call)
    {
        // Clients ask the cache first; nothing is cached here, so the tree is walked instead.
        if (dbus_message_is_method_call(call, "org.a11y.atspi.Cache", "GetItems")) {
            Reply(call, [](DBusMessageIter& iter) {
                DBusMessageIter array;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &array);
                dbus_message_iter_close_container(&iter, &array);
            });
            return;
        }
        const TTarget t = Resolve(dbus_message_get_path(call));
        if (!t.App && t.Window == nullptr) {
            ReplyError(call, DBUS_ERROR_UNKNOWN_OBJECT, "No such object");
            return;
        }
        const char* ifaceName = dbus_message_get_interface(call);
        const std::string_view iface = ifaceName != nullptr ? ifaceName : "";
        const std::string_view member = dbus_message_get_member(call);
        bool handled = false;
        if (iface == IFACE_PROPERTIES)
            handled = AnswerProperties(call, t, member);
        else if (iface == IFACE_ACCESSIBLE)
            handled = AnswerAccessible(call, t, member);
        else if (iface == IFACE_APPLICATION && t.App)
            handled = AnswerApplication(call, member);
        else if (iface == IFACE_COMPONENT && !t.App)
            handled = AnswerComponent(call, t, member);
        else if (iface == IFACE_ACTION && !t.App && !t.Desc.Actions.empty())
            handled = AnswerAction(call, t, member);
        else if (iface == IFACE_TEXT && !t.App && t.Desc.Role == TAccRole::Label)
            handled = AnswerText(call, t, member);
        if (!handled)
            ReplyError(call, DBUS_ERROR_UNKNOWN_METHOD, "Not supported");
    }

    bool AnswerProperties(DBusMessage* call, const TTarget& t, std::string_view member)
    {
        const char* iface = nullptr;
        const char* name = nullptr;
        if (member == "Get" && dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name,
                                                     DBUS_TYPE_INVALID)) {
            TMessage reply(dbus_message_new_method_return(call));
            DBusMessageIter iter;
            dbus_message_iter_init_append(reply.get(), &iter);
            if (!AppendProperty(iter, t, iface, name))
                return false;
            dbus_connection_send(FA11y.get(), reply.get(), nullptr);
            return true;
        }
        if (member == "GetAll" && dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID)) {
            Reply(call, [&](DBusMessageIter& iter) { AppendAllProperties(iter, t, iface); });
            return true;
        }
        if (member == "Set" && t.App) {
            // The registry numbers the applications it knows through Application.Id.
            DBusMessageIter iter, variant;
            dbus_message_iter_init(call, &iter);
            dbus_message_iter_next(&iter);
            dbus_message_iter_next(&iter);
            if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&iter, &variant);
                if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_INT32)
                    dbus_message_iter_get_basic(&variant, &FAppId);
            }
            Reply(call, [](DBusMessageIter&) {});
            return true;
        }
        return false;
    }

    bool AnswerAccessible(DBusMessage* call, const TTarget& t, std::string_view member)
    {
        if (member == "GetChildAtIndex") {
            std::int32_t index = 0;
            if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID))
                return false;
            const auto paths = ChildPaths(t);
            Reply(call, [&](DBusMessageIter& iter) {
                if (index >= 0 && static_cast<std::size_t>(index) < paths.size())
                    AppendReference(iter, FUniqueName, paths[static_cast<std::size_t>(index)]);
                else
                    AppendReference(iter, "", NULL_PATH);
            });
        } else if (member == "GetChildren") {
            Reply(call, [&](DBusMessageIter& iter) {
                DBusMessageIter array;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &array);
                for (const std::string& path : ChildPaths(t))
                    AppendReference(array, FUniqueName, path);
                dbus_message_iter_close_container(&iter, &array);
            });
        } else if (member == "GetIndexInParent") {
            std::int32_t index = -1;
            if (!t.App) {
                TTarget parent = t;
                parent.App = t.Node == ACC_ROOT;
                parent.Node = t.Desc.Parent;
                const auto siblings = ChildPaths(parent);
                const auto it = std::find(siblings.begin(), siblings.end(), NodePath(t.Window->Number, t.Node));
                if (it != siblings.end())
                    index = static_cast<std::int32_t>(it - siblings.begin());
            }
            Reply(call, [&](DBusMessageIter& iter) { AppendInt(iter, index); });
        } else if (member == "GetRelationSet") {
            Reply(call, [](DBusMessageIter& iter) {
                DBusMessageIter array;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(ua(so))", &array);
                dbus_message_iter_close_container(&iter, &array);
            });
        } else if (member == "GetRole") {
            Reply(call, [&](DBusMessageIter& iter) { AppendUInt(iter, t.App ? ROLE_APPLICATION : RoleNumber(t.Desc.Role)); });
        } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
            Reply(call, [&](DBusMessageIter& iter) { AppendString(iter, t.App ? "application" : RoleName(t.Desc.Role)); });
        } else if (member == "GetState") {
            const auto [low, high] = t.App ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : StateBits(t);
            Reply(call, [&](DBusMessageIter& iter) {
                DBusMessageIter array;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "u", &array);
                AppendUInt(array, low);
                AppendUInt(array, high);
                dbus_message_iter_close_container(&iter, &array);
            });
        } else if (member == "GetAttributes") {
            Reply(call, [&](DBusMessageIter& iter) {
                DBusMessageIter dict;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{ss}", &dict);
                const auto add = [&dict](const char* key, const std::string& value) {
                    DBusMessageIter entry;
                    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                    AppendString(entry, key);
                    AppendString(entry, value);
                    dbus_message_iter_close_container(&dict, &entry);
                };
                add("toolkit", "Tarrowby");
                if (!t.App && t.Desc.Live != TAccLiveSetting::Off) {
                    const char* live = t.Desc.Live == TAccLiveSetting::Polite ? "polite" : "assertive";
                    add("live", live);
                    add("container-live", live);
                }
                dbus_message_iter_close_container(&iter, &dict);
            });
        } else if (member == "GetApplication") {
            Reply(call, [&](DBusMessageIter& iter) { AppendReference(iter, FUniqueName, ROOT_PATH); });
        } else if (member == "GetInterfaces") {
            Reply(call, [&](DBusMessageIter& iter) {
                DBusMessageIter array;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &array);
                for (const char* i : Interfaces(t))
                    dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &i);
                dbus_message_iter_close_container(&iter, &array);
            });
        } else {
            return false;
        }
        return true;
    }

    bool AnswerApplication(DBusMessage* call, std::string_view member)
    {
        if (member != "GetLocale")
            return false;
        const char* locale = std::getenv("LANG");
        Reply(call, [&](DBusMessageIter& iter) { AppendString(iter, locale != nullptr ? locale : "C"); });
        return true;
    }

    bool AnswerComponent(DBusMessage* call, const TTarget& t, std::string_view member)
    {
        std::int32_t x = 0, y = 0;
        std::uint32_t coordType = COORD_SCREEN;
        if (member == "GetExtents" || member == "GetPosition") {
            if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_UINT32, &coordType, DBUS_TYPE_INVALID))
                return false;
            const TExtents e = Extents(t, coordType);
            Reply(call, [&](DBusMessageIter& iter) {
                if (member == "GetPosition") {
                    AppendInt(iter, e.X);
                    AppendInt(iter, e.Y);
                    return;
                }
                DBusMessageIter rect;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &rect);
                for (std::int32_t v : {e.X, e.Y, e.Width, e.Height})
                    AppendInt(rect, v);
                dbus_message_iter_close_container(&iter, &rect);
            });
        } else if (member == "GetSize") {
            const TExtents e = Extents(t, COORD_WINDOW);
            Reply(call, [&](DBusMessageIter& iter) {
                AppendInt(iter, e.Width);
                AppendInt(iter, e.Height);
            });
        } else if (member == "Contains" || member == "GetAccessibleAtPoint") {
            if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32,
                                       &coordType, DBUS_TYPE_INVALID))
                return false;
            // A point in the window's parent's coordinates is one on the screen.
            if (coordType == COORD_PARENT)
                coordType = t.Node == ACC_ROOT ? COORD_SCREEN : COORD_WINDOW;
            const TPointF point = ClientPoint(t, x, y, coordType);
            if (member == "Contains") {
                Reply(call, [&](DBusMessageIter& iter) { AppendBool(iter, t.Desc.Bounds.Contains(point)); });
            } else {
                const TAccNodeId hit = t.Node == ACC_ROOT ? Tree(t).NodeAt(point) : ACC_NO_NODE;
                Reply(call, [&](DBusMessageIter& iter) { AppendNode(iter, t, hit == ACC_ROOT ? ACC_NO_NODE : hit); });
            }
        } else if (member == "GetLayer") {
            Reply(call, [&](DBusMessageIter& iter) { AppendUInt(iter, t.Node == ACC_ROOT ? LAYER_WINDOW : LAYER_WIDGET); });
        } else if (member == "GetMDIZOrder") {
            Reply(call, [](DBusMessageIter& iter) {
                const std::int16_t order = 0;
                dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT16, &order);
            });
        } else if (member == "GrabFocus") {
            const bool done = Tree(t).RequestFocus(t.Node);
            Reply(call, [&](DBusMessageIter& iter) { AppendBool(iter, done); });
        } else if (member == "GetAlpha") {
            Reply(call, [](DBusMessageIter& iter) {
                const double alpha = 1.0;
                dbus_message_iter_append_basic(&iter, DBUS_TYPE_DOUBLE, &alpha);
            });
        } else {
            return false;
        }
        return true;
    }

    bool AnswerAction(DBusMessage* call, const TTarget& t, std::string_view member)
    {
        if (member == "GetActions") {
            Reply(call, [&](DBusMessageIter& iter) {
                DBusMessageIter array;
                dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(sss)", &array);
                for (const std::string& name : t.Desc.Actions) {
                    DBusMessageIter entry;
                    dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
                    AppendString(entry, name);
                    AppendString(entry, "");
                    AppendString(entry, "");
                    dbus_message_iter_close_container(&array, &entry);
                }
                dbus_message_iter_close_container(&iter, &array);
            });
            return true;
        }
        std::int32_t index = 0;
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID))
            return false;
        const bool valid = index >= 0 && static_cast<std::size_t>(index) < t.Desc.Actions.size();
        if (member == "GetName" || member == "GetLocalizedName") {
            Reply(call, [&](DBusMessageIter& iter) { AppendString(iter, valid ? t.Desc.Actions[static_cast<std::size_t>(index)] : ""); });
        } else if (member == "GetDescription" || member == "GetKeyBinding") {
            Reply(call, [](DBusMessageIter& iter) { AppendString(iter, ""); });
        } else if (member == "DoAction") {
            // Answered now, done after every reply is out (Process): a run holds the UI thread
            // for seconds, longer than a client waits for its answer.
            const bool queued = Tree(t).RequestAction(t.Node, index);
            FActionsRequested |= queued;
            Reply(call, [&](DBusMessageIter& iter) { AppendBool(iter, queued); });
            dbus_connection_flush(FA11y.get());
        } else {
            return false;
        }
        return true;
    }

    bool AnswerText(DBusMessage* call, const TTarget& t, std::string_view member)
    {
        const std::string& text = t.Desc.Name;
        const std::int32_t count = CharacterCount(text);
        std::int32_t a = 0, b = 0;
        std::uint32_t granularity = 0;
        if (member == "GetText") {
            if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b, DBUS_TYPE_INVALID))
                return false;
            Reply(call, [&](DBusMessageIter& iter) { AppendString(iter, Substring(text, a, b)); });
        } else if (member == "GetCharacterAtOffset") {
            if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_INVALID))
                return false;
            const std::string character = Substring(text, a, a + 1);
            std::int32_t code = 0;
            // Decodes the one UTF-8 sequence.
            if (!character.empty()) {
                const auto lead = static_cast<unsigned char>(character[0]);
                const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
                code = extra == 0 ? lead : lead & (0x3F >> extra);
                for (int i = 1; i <= extra && static_cast<std::size_t>(i) < character.size(); ++i)
                    code = (code << 6) | (static_cast<unsigned char>(character[static_cast<std::size_t>(i)]) & 0x3F);
            }
            Reply(call, [&](DBusMessageIter& iter) { AppendInt(iter, code); });
        } else if (member == "GetStringAtOffset" || member == "GetTextAtOffset") {
            if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &a, DBUS_TYPE_UINT32, &granularity,
                                       DBUS_TYPE_INVALID))
                return false;
            // A label is one line: a character is itself, anything larger is the whole line.
            const bool character = granularity == 0 && member == "GetStringAtOffset";
            const std::int32_t start = character ? std::clamp(a, 0, count) : 0;
            const std::int32_t end = character ? std::min(start + 1, count) : count;
            Reply(call, [&](DBusMessageIter& iter) {
                AppendString(iter, Substring(text, start, end));
                AppendInt(iter, start);
                AppendInt(iter, end);
            });
        } else if (member == "GetNSelections") {
            Reply(call, [](DBusMessageIter& iter) { AppendInt(iter, 0); });
        } else {
            return false;
        }
        return true;
    }

    // Events.
    void SendEvent(const std::string& path, const char* iface, const char* member, const std::string& detail,
                   std::int32_t detail1, std::int32_t detail2,
                   const std::function<void(DBusMessageIter&)>& value = {})
    {
        TMessage signal(dbus_message_new_signal(path.c_str(), iface, member));
        DBusMessageIter iter;
        dbus_message_iter_init_append(signal.get(), &iter);
        AppendString(iter, detail);
        AppendInt(iter, detail1);
        AppendInt(iter, detail2);
        if (value)
            value(iter);
        else
            AppendVariant(iter, "i", [](auto& v) { AppendInt(v, 0); });
        DBusMessageIter properties;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &properties);
        dbus_message_iter_close_container(&iter, &properties);
        dbus_connection_send(FA11y.get(), signal.get(), nullptr);
    }

    void SendStateChanged(int window, TAccNodeId node, const char* state, bool on)
    {
        SendEvent(NodePath(window, node), EVENT_OBJECT, "StateChanged", state, on ? 1 : 0, 0);
    }

    void Notify(int window, const TAccEvent& event)
    {
        if (!FA11y)
            return;
        TWindow* w = nullptr;
        for (TWindow& candidate : FWindows)
            if (candidate.Number == window)
                w = &candidate;
        if (w == nullptr)
            return;
        switch (event.Kind) {
        case TAccEvent::TKind::NameChanged: {
            TAccNode node;
            if (!w->Window->Events().AccessibleTree()->Describe(event.Node, node))
                return;
            const std::string path = NodePath(window, event.Node);
            if (node.Role == TAccRole::Label) {
                const auto text = [](const std::string& s) {
                    return [&s](DBusMessageIter& iter) { AppendVariant(iter, "s", [&](auto& v) { AppendString(v, s); }); };
                };
                SendEvent(path, EVENT_OBJECT, "TextChanged", "delete", 0, CharacterCount(event.OldName), text(event.OldName));
                SendEvent(path, EVENT_OBJECT, "TextChanged", "insert", 0, CharacterCount(node.Name), text(node.Name));
            }
            SendEvent(path, EVENT_OBJECT, "PropertyChange", "accessible-name", 0, 0, [&](DBusMessageIter& iter) {
                AppendVariant(iter, "s", [&](auto& v) { AppendString(v, node.Name); });
            });
            break;
        }
        case TAccEvent::TKind::FocusChanged:
            if (w->LastFocused != ACC_NO_NODE)
                SendStateChanged(window, w->LastFocused, "focused", false);
            if (event.Node != ACC_NO_NODE)
                SendStateChanged(window, event.Node, "focused", true);
            w->LastFocused = event.Node;
            break;
        case TAccEvent::TKind::BusyChanged:
            SendStateChanged(window, ACC_ROOT, "busy", event.On);
            break;
        }
        // Out at once: while a handler runs, the loop does not come round to write it.
        dbus_connection_flush(FA11y.get());
    }

    std::string FAppName;
    std::function<void()> FWake;
    TConnection FSession;
    TConnection FA11y;
    std::string FUniqueName;
    std::int32_t FAppId = 0;
    std::vector<TWindow> FWindows;
    int FLastWindowNumber = 0;
    bool FActionsRequested = false;

    std::thread FWatcher;
    std::mutex FMutex;
    std::condition_variable FChanged;
    int FWakePipe[2] = {-1, -1};
    int FSessionFd = -1;
    int FA11yFd = -1;
    bool FProcessed = true;
    bool FStopping = false;
};

TAtspiBridge::TAtspiBridge(std::string appName, std::function<void()> wake)
    : FImpl(std::make_unique<TImpl>(std::move(appName), std::move(wake)))
{
    FImpl->Start();
}

TAtspiBridge::~TAtspiBridge() = default;

void TAtspiBridge::AddWindow(IAtspiWindow& window, bool active) { FImpl->AddWindow(window, active); }
void TAtspiBridge::RemoveWindow(IAtspiWindow& window) { FImpl->RemoveWindow(window); }
void TAtspiBridge::WindowActivated(IAtspiWindow& window, bool active) { FImpl->WindowActivated(window, active); }
void TAtspiBridge::Process() { FImpl->Process(); }

} // namespace Fw
