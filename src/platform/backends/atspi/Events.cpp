/*
 * Turns changes in windows and their accessibility trees into AT-SPI signals, which go out through
 * Emit and are dropped there while no bus is set. State between calls lives in the window entry:
 * Focused is the node last recorded as having the focus, so that its state can be taken back when
 * the focus moves. AnnouncedAt and Announcement hold an announcement until the focus goes to
 * another node. This bookkeeping goes on without a bus, and Joined catches up by activating the
 * active windows again.
 */
#include "backends/atspi/Events.h"

#include "backends/atspi/Bus.h"
#include "backends/atspi/Interfaces.h"
#include "backends/atspi/TextUnits.h"
#include "core/Utf8.h"

#include <systemd/sd-bus.h>

namespace Fw {

namespace {

constexpr const char* EVENT_OBJECT = "org.a11y.atspi.Event.Object";
constexpr const char* EVENT_WINDOW = "org.a11y.atspi.Event.Window";
constexpr const char* EVENT_FOCUS = "org.a11y.atspi.Event.Focus";

// The closure owns its copy of the text, so it stays valid until Emit runs it. The text is made
// valid first because sd-bus refuses a string that is not UTF-8, and the signal would then be
// lost.
std::function<int(sd_bus_message*)> Text(const std::string& text)
{
    return [valid = ValidUtf8(text)](sd_bus_message* m) { return sd_bus_message_append(m, "v", "s", valid.c_str()); };
}

// Lengths are in characters, not bytes: "é" takes two bytes in UTF-8 but counts as 1.
std::int32_t Count(const std::string& text)
{
    return static_cast<std::int32_t>(Utf8Characters(text).size());
}

} // namespace

void TAtspiEvents::Emit(const std::string& path, const char* iface, const char* member, const char* detail,
                        std::int32_t detail1, std::int32_t detail2, const std::function<int(sd_bus_message*)>& value)
{
    if (FBus == nullptr)
        return;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_signal(FBus, &raw, path.c_str(), iface, member) < 0)
        return;
    const TMessageHandle signal(raw);
    int r = sd_bus_message_append(raw, "sii", detail, detail1, detail2);
    // An empty function stands for no value, yet the signature still needs its variant, hence the
    // integer 0. A negative result here or below skips the send, so a half-built signal never
    // leaves.
    if (r >= 0)
        r = value ? value(raw) : sd_bus_message_append(raw, "v", "i", 0);
    // The count 0 writes an empty dictionary, which completes the signature siiva{sv}.
    if (r >= 0)
        r = sd_bus_message_append(raw, "a{sv}", 0);
    // Written as far as the socket takes it now, the rest as the loop comes round: never waited for.
    if (r >= 0)
        (void)sd_bus_send(FBus, raw, nullptr);
}

void TAtspiEvents::StateChanged(const TAtspiWindowEntry& window, TAccNodeId node, const char* state, bool on)
{
    Emit(NodePath(window.Number, node), EVENT_OBJECT, "StateChanged", state, on ? 1 : 0, 0);
}

void TAtspiEvents::ChildrenChanged(const TAtspiWindowEntry& window, const char* change)
{
    TAtspiObject object;
    // The index and the reference below are looked up in the root, so the window must still be
    // there: a removal has to be announced before the entry goes.
    if (!FRoot.Resolve(window.Number, ACC_ROOT, object))
        return;
    const std::string path = NodePath(window.Number, ACC_ROOT);
    // The signal comes from the application's root object, the parent, and names the window in its
    // value. The closure may hold `path` by reference because Emit runs it before returning.
    Emit(ATSPI_ROOT_PATH, EVENT_OBJECT, "ChildrenChanged", change, FRoot.IndexInParent(object), 0,
         [this, &path](sd_bus_message* m) {
             int r = sd_bus_message_open_container(m, 'v', "(so)");
             if (r >= 0)
                 r = FRoot.AppendReference(m, path);
             return r < 0 ? r : sd_bus_message_close_container(m);
         });
}

void TAtspiEvents::Joined()
{
    for (TAtspiWindowEntry* window : FRoot.Windows())
        if (window->Active)
            WindowActivated(*window, true);
}

void TAtspiEvents::WindowAdded(TAtspiWindowEntry& window)
{
    if (window.Tree() == nullptr)
        return;
    // The window is announced as a child of the application before signals come from its own path,
    // and its activation goes last.
    ChildrenChanged(window, "add");
    Emit(NodePath(window.Number, ACC_ROOT), EVENT_WINDOW, "Create", "", 0, 0);
    if (window.Active)
        WindowActivated(window, true);
}

void TAtspiEvents::WindowRemoving(const TAtspiWindowEntry& window)
{
    if (window.Tree() == nullptr)
        return;
    ChildrenChanged(window, "remove");
    Emit(NodePath(window.Number, ACC_ROOT), EVENT_WINDOW, "Destroy", "", 0, 0);
}

void TAtspiEvents::WindowActivated(TAtspiWindowEntry& window, bool active)
{
    if (window.Tree() == nullptr)
        return;
    Emit(NodePath(window.Number, ACC_ROOT), EVENT_WINDOW, active ? "Activate" : "Deactivate", "", 0, 0);
    StateChanged(window, ACC_ROOT, "active", active);
    // Deactivation sends no "focused" off and leaves Focused as it is; the next activation reads
    // the focus from the tree afresh.
    if (active)
        AnnounceFocus(window);
}

void TAtspiEvents::AnnounceFocus(TAtspiWindowEntry& window)
{
    const TAccNodeId node = window.Tree()->FocusedNode();
    // Recorded even when nothing has the focus, so that FocusChanged later compares with what the
    // tree said here.
    window.Focused = node;
    if (node == ACC_NO_NODE)
        return;
    StateChanged(window, node, "focused", true);
    Emit(NodePath(window.Number, node), EVENT_FOCUS, "Focus", "", 0, 0);
}

void TAtspiEvents::Notify(TAtspiWindowEntry& window, const TAccEvent& event)
{
    switch (event.Kind) {
    case TAccEvent::TKind::NameChanged:
        NameChanged(window, event);
        break;
    case TAccEvent::TKind::FocusChanged:
        FocusChanged(window, event.Node);
        break;
    case TAccEvent::TKind::BusyChanged:
        StateChanged(window, ACC_ROOT, "busy", event.On);
        break;
    case TAccEvent::TKind::Announcement:
        Announce(window, event);
        break;
    }
}

void TAtspiEvents::NameChanged(const TAtspiWindowEntry& window, const TAccEvent& event)
{
    TAtspiObject object;
    if (!FRoot.Resolve(window.Number, event.Node, object))
        return;
    const std::string path = NodePath(window.Number, event.Node);
    // The text of an object that offers the Text interface is its name: a reader's copy is told
    // what went and what came.
    if (ATSPI_TEXT.Has(object)) {
        // The old text goes out whole before the new one comes in, both at offset 0. From "Save"
        // to "Saved" this sends delete 0, 4 with "Save", then insert 0, 5 with "Saved".
        Emit(path, EVENT_OBJECT, "TextChanged", "delete", 0, Count(event.OldName), Text(event.OldName));
        Emit(path, EVENT_OBJECT, "TextChanged", "insert", 0, Count(object.Desc.Name), Text(object.Desc.Name));
    }
    Emit(path, EVENT_OBJECT, "PropertyChange", "accessible-name", 0, 0, Text(object.Desc.Name));
}

void TAtspiEvents::FocusChanged(TAtspiWindowEntry& window, TAccNodeId node)
{
    // When the focus moves from node 3 to node 5, node 3 gets "focused" 0 and then node 5 gets 1.
    // A repeated report for the same node takes nothing back.
    if (window.Focused != ACC_NO_NODE && window.Focused != node)
        StateChanged(window, window.Focused, "focused", false);
    // An announcement carried by the description of what had the focus goes with the focus.
    if (window.AnnouncedAt != node) {
        window.AnnouncedAt = ACC_NO_NODE;
        window.Announcement.clear();
    }
    window.Focused = node;
    if (node == ACC_NO_NODE)
        return;
    StateChanged(window, node, "focused", true);
    // In an inactive window the state alone is sent; the focus event follows from AnnounceFocus
    // once the window is activated.
    if (window.Active)
        Emit(NodePath(window.Number, node), EVENT_FOCUS, "Focus", "", 0, 0);
}

void TAtspiEvents::Announce(TAtspiWindowEntry& window, const TAccEvent& event)
{
    if (FAnnouncementsHeard) {
        // AT-SPI's politeness numbers: 1 polite, 2 assertive.
        Emit(NodePath(window.Number, event.Node), EVENT_OBJECT, "Announcement", "",
             event.Live == TAccLiveSetting::Assertive ? 2 : 1, 0, Text(event.Text));
        return;
    }
    const TAccNodeId focused = window.Tree()->FocusedNode();
    // With no focused node the window's root carries the text. It is stored before the signal goes
    // out, and a later announcement replaces it.
    window.AnnouncedAt = focused != ACC_NO_NODE ? focused : ACC_ROOT;
    window.Announcement = event.Text;
    Emit(NodePath(window.Number, window.AnnouncedAt), EVENT_OBJECT, "PropertyChange", "accessible-description", 0, 0,
         Text(event.Text));
}

} // namespace Fw
