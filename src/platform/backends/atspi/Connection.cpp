/*
 * Holds one connection to the accessibility bus for as long as the object lives: constructing it
 * starts connecting and registers the objects and matches, destroying it takes leave of the
 * registry. Once the bus has answered, Connected sets the unique name, hands the bus to the events
 * and keys, and Embed presents the application to the registry. Signals only set FEventsWanted or
 * FKeysWanted; Refresh turns these into queries, one pending of each kind at most, and the answers
 * go to FEvents and FKeys. An empty FRoot.UniqueName means not connected yet, and nothing is asked
 * of the registry until it is set.
 */
#include "backends/atspi/Connection.h"

#include "backends/atspi/Interfaces.h"
#include "backends/atspi/Vocabulary.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Fw {

namespace {

constexpr std::chrono::milliseconds REGISTRY_TIMEOUT{10000};
constexpr const char* REGISTRY_PATH = "/org/a11y/atspi/registry";
constexpr const char* CONTROLLER_PATH = "/org/a11y/atspi/registry/deviceeventcontroller";

// sd-bus asks, for every call to a path under ours and every interface, whether there is such an
// object with that interface; the answer comes from the interface's own rule.
int FindObject(sd_bus*, const char* path, const char* iface, void* root, void** found, sd_bus_error*)
{
    TAtspiObject object;
    // Returning 0 tells sd-bus that there is no such object here; 1 makes `found` the userdata of
    // the interface's handlers.
    if (!static_cast<TAtspiRoot*>(root)->Resolve(path, object))
        return 0;
    for (const TAtspiInterface* candidate : AtspiInterfaces())
        if (std::strcmp(candidate->Name, iface) == 0 && candidate->Has(object)) {
            *found = root;
            return 1;
        }
    return 0;
}

// Whether a listener that registered for `event` ("object:", "object:announcement", ...) takes
// the announcement event.
bool HearsAnnouncements(std::string event)
{
    // The cast matters: tolower is undefined for negative values, which a plain char may hold.
    std::transform(event.begin(), event.end(), event.begin(), [](unsigned char c) { return std::tolower(c); });
    // An empty name stands for every event. "Object:Announcement" matches once in lower case,
    // "object:state-changed" does not.
    return event.empty() || event == "object" || event == "object:" || event.starts_with("object:announcement");
}

} // namespace

TAtspiConnection::TAtspiConnection(const std::string& address, TAtspiRoot& root, TAtspiEvents& events, TAtspiKeys& keys)
    : FAddress(address), FRoot(root), FEvents(events), FKeys(keys), FBus(OpenBus(address))
{
    sd_bus* bus = FBus.get();
    // Without a bus the object stays inert: Refresh and the farewell in the destructor both check
    // for it.
    if (bus == nullptr)
        return;
    for (const TAtspiInterface* iface : AtspiInterfaces()) {
        sd_bus_slot* slot = nullptr;
        // A fallback table serves every path below the prefix, with FindObject deciding which
        // exist. If one registration fails, only that interface is absent.
        if (sd_bus_add_fallback_vtable(bus, &slot, ATSPI_OBJECT_PREFIX, iface->Name, iface->Table, &FindObject, &root) >= 0)
            FSlots.emplace_back(slot);
    }
    sd_bus_slot* cache = nullptr;
    if (sd_bus_add_object_vtable(bus, &cache, ATSPI_CACHE_PATH, "org.a11y.atspi.Cache", ATSPI_CACHE_TABLE, &root) >= 0)
        FSlots.emplace_back(cache);
    // A registry that starts again has forgotten us.
    FSlots.push_back(WatchOwner(bus, ATSPI_REGISTRY, [this](std::string owner) { RegistryChanged(std::move(owner)); }));
    // Listeners coming and going: asked about again, once however many signals come.
    FSlots.push_back(AddMatch(bus, "type='signal',sender='org.a11y.atspi.Registry',interface='org.a11y.atspi.Registry'",
                              [this](sd_bus_message* signal) { FEventsWanted |= FromRegistry(signal); }));
    // The |= keeps a request already noted when a later signal turns out to be from another
    // sender.
    FSlots.push_back(AddMatch(bus,
                              "type='signal',sender='org.a11y.atspi.Registry',"
                              "interface='org.a11y.atspi.DeviceEventListener'",
                              [this](sd_bus_message* signal) { FKeysWanted |= FromRegistry(signal); }));
    // Has to be registered before the connection is first processed, or the one Connected signal
    // would be missed.
    FSlots.push_back(OnConnected(bus, [this] { Connected(); }));
}

TAtspiConnection::~TAtspiConnection()
{
    if (IsBusOpen(FBus.get()) && !FRoot.UniqueName.empty()) {
        TMessageHandle unembed = NewMethodCall(FBus.get(), ATSPI_REGISTRY, ATSPI_ROOT_PATH, "org.a11y.atspi.Socket", "Unembed");
        // No reply is expected, since nobody will be left to read it. The message is not flushed:
        // what the socket does not take at once is lost when the bus closes.
        if (unembed && TAtspiRoot::AppendReference(unembed.get(), FRoot.UniqueName.c_str(), ATSPI_ROOT_PATH) >= 0
            && sd_bus_message_set_expect_reply(unembed.get(), 0) >= 0)
            (void)sd_bus_send(FBus.get(), unembed.get(), nullptr);
    }
    // The events, keys and root are only referenced here and live on, so they must let go of the
    // bus before it is released.
    FEvents.SetBus(nullptr);
    FKeys.SetBus(nullptr);
    FRoot.UniqueName.clear();
}

void TAtspiConnection::Connected()
{
    // Set first, because Embed sends this name as the application's reference.
    FRoot.UniqueName = UniqueName(FBus.get());
    FEvents.SetBus(FBus.get());
    FKeys.SetBus(FBus.get());
    FEventsWanted = FKeysWanted = true;
    Embed();
}

void TAtspiConnection::Embed()
{
    // The registry is started by the accessibility bus if it is not running yet. Once it has the
    // application, the active window and its focus are announced.
    TMessageHandle call = NewMethodCall(FBus.get(), ATSPI_REGISTRY, ATSPI_ROOT_PATH, "org.a11y.atspi.Socket", "Embed", true);
    if (!call || TAtspiRoot::AppendReference(call.get(), FRoot.UniqueName.c_str(), ATSPI_ROOT_PATH) < 0)
        return;
    FEmbed.Start(FBus.get(), call.get(), REGISTRY_TIMEOUT, [this](sd_bus_message* reply) {
        // The sender is the registry's unique name, such as ":1.5", which FromRegistry later
        // compares with. Joined runs after an error or a timeout too.
        if (IsReplyOf(reply, "(so)"))
            FRegistry = SenderOf(reply);
        FEvents.Joined();
    });
}

void TAtspiConnection::RegistryChanged(std::string owner)
{
    FRegistry = std::move(owner);
    // With no owner there is nobody to ask; with no name of our own yet, Connected will do the
    // embedding.
    if (FRegistry.empty() || FRoot.UniqueName.empty())
        return;
    FEventsWanted = FKeysWanted = true;
    Embed();
}

bool TAtspiConnection::FromRegistry(sd_bus_message* message) const
{
    // Signals carry the sender's unique name, so the well-known name would never match. Until the
    // registry's is known, a signal from any sender counts.
    return FRegistry.empty() || SenderOf(message) == FRegistry;
}

void TAtspiConnection::Refresh()
{
    sd_bus* bus = FBus.get();
    if (bus == nullptr || FRoot.UniqueName.empty())
        return;
    if (FEventsWanted && !FEventsQuery.Pending()) {
        // Cleared before asking, so that a signal arriving during the query sets it again: five
        // signals in that time lead to one more query.
        FEventsWanted = false;
        if (TMessageHandle call = NewMethodCall(bus, ATSPI_REGISTRY, REGISTRY_PATH, "org.a11y.atspi.Registry", "GetRegisteredEvents"))
            FEventsQuery.Start(bus, call.get(), REGISTRY_TIMEOUT, [this](sd_bus_message* reply) { EventsAnswered(reply); });
    }
    if (FKeysWanted && !FKeysQuery.Pending()) {
        FKeysWanted = false;
        if (TMessageHandle call = NewMethodCall(bus, ATSPI_REGISTRY, CONTROLLER_PATH, "org.a11y.atspi.DeviceEventController",
                                                "GetKeystrokeListeners"))
            FKeysQuery.Start(bus, call.get(), REGISTRY_TIMEOUT, [this](sd_bus_message* reply) { KeyListenersAnswered(reply); });
    }
}

void TAtspiConnection::EventsAnswered(sd_bus_message* reply)
{
    // Stays false on an error reply or a timeout, which switches announcements off until a later
    // query says otherwise.
    bool heard = false;
    if (IsReplyOf(reply, "a(ss)") && sd_bus_message_enter_container(reply, 'a', "(ss)") > 0) {
        const char* bus = nullptr;
        const char* event = nullptr;
        while (sd_bus_message_at_end(reply, 0) == 0 && sd_bus_message_read(reply, "(ss)", &bus, &event) > 0)
            heard |= HearsAnnouncements(event);
    }
    FEvents.SetAnnouncementsHeard(heard);
}

void TAtspiConnection::KeyListenersAnswered(sd_bus_message* reply)
{
    int listeners = 0;
    constexpr const char* LISTENER = "(souua(iisi)u(bbb))";
    // The entries are only counted, so each is skipped whole. An error reply counts as no
    // listeners.
    if (IsReplyOf(reply, "a(souua(iisi)u(bbb))") && sd_bus_message_enter_container(reply, 'a', LISTENER) > 0)
        while (sd_bus_message_at_end(reply, 0) == 0 && sd_bus_message_skip(reply, LISTENER) >= 0)
            ++listeners;
    FKeys.SetListening(listeners > 0);
}

} // namespace Fw
