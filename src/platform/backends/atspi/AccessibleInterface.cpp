// org.a11y.atspi.Accessible: what every object is (role, name, states) and where it stands in the
// tree.

#include "backends/atspi/Bus.h"
#include "backends/atspi/Interfaces.h"
#include "backends/atspi/Vocabulary.h"

#include <systemd/sd-bus.h>


namespace Fw {

namespace {

// Answers property reads and method calls about one accessible object, with the path of the call
// picking the object. Property getters resolve that path with ResolveCall and append to the reply
// they are given; methods mostly go through ReadCall, which also reads the arguments, and send
// their answer through Reply. The application object is handled apart from the nodes of a window,
// since its answers come from the root or from constants. TABLE binds the handlers to their D-Bus
// names, and the user data they receive must be the TAtspiRoot that this function casts back.
TAtspiRoot& RootOf(void* userdata) { return *static_cast<TAtspiRoot*>(userdata); }

int GetName(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    // The application takes its name from the root, a node from its description. The text passes
    // ValidUtf8 first because sd-bus refuses to append a string that is not valid UTF-8, which
    // would fail the whole read.
    return sd_bus_message_append(reply, "s", ValidUtf8(object.IsApplication() ? RootOf(root).AppName() : object.Desc.Name).c_str());
}

int GetDescription(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root,
                   sd_bus_error* error)
{
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    std::string description;
    // The node at which the window last announced something answers with the announcement in place
    // of its own description. Window is looked at only after the application has been ruled out;
    // the application answers with an empty string.
    if (!object.IsApplication())
        description = object.Node == object.Window->AnnouncedAt ? object.Window->Announcement : object.Desc.Description;
    return sd_bus_message_append(reply, "s", ValidUtf8(description).c_str());
}

int GetParent(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    // The application's parent is the desktop, which the registry serves.
    if (object.IsApplication())
        return TAtspiRoot::AppendReference(reply, ATSPI_REGISTRY, ATSPI_ROOT_PATH);
    // The top node of a window has the application as its parent, not another node, so Desc.Parent
    // is used only below it.
    if (object.Node == ACC_ROOT)
        return RootOf(root).AppendReference(reply, ATSPI_ROOT_PATH);
    return RootOf(root).AppendNode(reply, *object.Window, object.Desc.Parent);
}

int GetChildCount(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root,
                  sd_bus_error* error)
{
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    // Counts the same list that GetChildren and GetChildAtIndex answer from, so the three agree.
    // The cast is needed because "i" takes a 32-bit integer from the variable arguments, where a
    // size_t would have the wrong type.
    return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(RootOf(root).ChildPaths(object).size()));
}

int GetLocale(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    // No object is resolved: the locale is the same whatever path is asked.
    return sd_bus_message_append(reply, "s", UserLocale().c_str());
}

int GetAccessibleId(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root,
                    sd_bus_error* error)
{
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    return sd_bus_message_append(reply, "s", ValidUtf8(object.Desc.AutomationId).c_str());
}

int GetChildAtIndex(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    std::int32_t index = 0;
    if (const int r = ReadCall(call, root, error, object, "i", &index); r < 0)
        return r;
    const auto paths = RootOf(root).ChildPaths(object);
    return Reply(call, [&](sd_bus_message* reply) {
        // An index out of range is answered with the null reference and not with an error. With
        // three children, 0 to 2 give a child, while -1 and 3 give the null reference.
        if (index < 0 || static_cast<std::size_t>(index) >= paths.size())
            return TAtspiRoot::AppendReference(reply, "", ATSPI_NULL_PATH);
        return RootOf(root).AppendReference(reply, paths[static_cast<std::size_t>(index)]);
    });
}

int GetChildren(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    const auto paths = RootOf(root).ChildPaths(object);
    return Reply(call, [&](sd_bus_message* reply) {
        // Once a step fails, r stays negative: the remaining children are skipped, the array is
        // not closed, and the error goes back to Reply. With no children the array is opened and
        // closed empty, which is a valid answer.
        int r = sd_bus_message_open_container(reply, 'a', "(so)");
        for (const std::string& child : paths)
            if (r >= 0)
                r = RootOf(root).AppendReference(reply, child);
        return r < 0 ? r : sd_bus_message_close_container(reply);
    });
}

int GetIndexInParent(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) {
        return sd_bus_message_append(reply, "i", RootOf(root).IndexInParent(object));
    });
}

int GetRelationSet(sd_bus_message* call, void*, sd_bus_error*)
{
    // The 0 is the element count of the array, so no further arguments follow and the caller gets
    // an empty set of relations.
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "a(ua(so))", 0); });
}

int GetRole(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) {
        return sd_bus_message_append(reply, "u", object.IsApplication() ? ATSPI_ROLE_APPLICATION : RoleNumber(object.Desc.Role));
    });
}

int GetRoleName(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) {
        // Serves GetLocalizedRoleName too, so both methods give the same untranslated word for the
        // application.
        return sd_bus_message_append(reply, "s", object.IsApplication() ? "application" : RoleName(object.Desc.Role));
    });
}

int GetState(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    // The application reports no states at all; StatesOf is asked only about nodes.
    const TStateSet states = object.IsApplication() ? TStateSet{} : StatesOf(object);
    // The 2 is the array's length: the state set travels as two 32-bit words, the low one first.
    // Callers rely on that order to find a state by its number.
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "au", 2, states.Low, states.High); });
}

int GetAttributes(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    // Stays null for the application and for a node whose live setting is Off; null then means
    // that no live attributes are sent.
    const char* live = nullptr;
    if (!object.IsApplication() && object.Desc.Live != TAccLiveSetting::Off)
        live = object.Desc.Live == TAccLiveSetting::Polite ? "polite" : "assertive";
    return Reply(call, [&](sd_bus_message* reply) {
        // The number after the signature counts key and value pairs and must match the strings
        // that follow, as the compiler cannot check it. A polite node sends 3 pairs: toolkit,
        // live=polite and container-live=polite; others send just the toolkit.
        if (live == nullptr)
            return sd_bus_message_append(reply, "a{ss}", 1, "toolkit", ATSPI_TOOLKIT);
        return sd_bus_message_append(reply, "a{ss}", 3, "toolkit", ATSPI_TOOLKIT, "live", live, "container-live", live);
    });
}

int GetApplication(sd_bus_message* call, void* root, sd_bus_error*)
{
    // Answers with the root path without resolving the object, since all the objects here belong
    // to the one application.
    return Reply(call, [&](sd_bus_message* reply) { return RootOf(root).AppendReference(reply, ATSPI_ROOT_PATH); });
}

int GetInterfaces(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) {
        int r = sd_bus_message_open_container(reply, 'a', "s");
        // Lists an interface only if its own Has accepts this object, so the answer differs
        // between objects: a node without actions does not name the Action interface, for example.
        for (const TAtspiInterface* iface : AtspiInterfaces())
            if (r >= 0 && iface->Has(object))
                r = sd_bus_message_append(reply, "s", iface->Name);
        return r < 0 ? r : sd_bus_message_close_container(reply);
    });
}

// Without this flag sd-bus would demand privileges of the caller before it runs a method.
constexpr std::uint64_t METHOD = SD_BUS_VTABLE_UNPRIVILEGED;

// The offsets are 0, so sd-bus hands the getters the registered user data unchanged. The
// signatures must match what the handlers read and append. sd-bus keeps pointing at the table
// after registration, so it has to be static and end with the end marker.
const sd_bus_vtable TABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Name", "s", GetName, 0, 0),
    SD_BUS_PROPERTY("Description", "s", GetDescription, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", GetParent, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", GetChildCount, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", GetLocale, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", GetAccessibleId, 0, 0),
    SD_BUS_METHOD_WITH_ARGS("GetChildAtIndex", SD_BUS_ARGS("i", index), SD_BUS_RESULT("(so)", child), GetChildAtIndex, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetChildren", SD_BUS_NO_ARGS, SD_BUS_RESULT("a(so)", children), GetChildren, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetIndexInParent", SD_BUS_NO_ARGS, SD_BUS_RESULT("i", index), GetIndexInParent, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetRelationSet", SD_BUS_NO_ARGS, SD_BUS_RESULT("a(ua(so))", relations), GetRelationSet, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetRole", SD_BUS_NO_ARGS, SD_BUS_RESULT("u", role), GetRole, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetRoleName", SD_BUS_NO_ARGS, SD_BUS_RESULT("s", name), GetRoleName, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetLocalizedRoleName", SD_BUS_NO_ARGS, SD_BUS_RESULT("s", name), GetRoleName, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetState", SD_BUS_NO_ARGS, SD_BUS_RESULT("au", states), GetState, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetAttributes", SD_BUS_NO_ARGS, SD_BUS_RESULT("a{ss}", attributes), GetAttributes, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetApplication", SD_BUS_NO_ARGS, SD_BUS_RESULT("(so)", application), GetApplication, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetInterfaces", SD_BUS_NO_ARGS, SD_BUS_RESULT("as", interfaces), GetInterfaces, METHOD),
    SD_BUS_VTABLE_END,
};

// Both the application and the nodes of its windows carry this interface.
bool Has(const TAtspiObject&) { return true; }

} // namespace

const TAtspiInterface ATSPI_ACCESSIBLE{"org.a11y.atspi.Accessible", TABLE, Has};

} // namespace Fw
