// org.a11y.atspi.Action: what a control does when activated (a button's click). An action is
// answered at once and done once the answer is out: a run holds the UI thread for seconds, longer
// than a caller waits for its answer.

#include "backends/atspi/Bus.h"
#include "backends/atspi/Interfaces.h"

#include <systemd/sd-bus.h>

namespace Fw {

namespace {

int GetNActions(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(object.Desc.Actions.size()));
}

// The name of the action that `call`'s index argument picks, empty where there is none.
int ReadActionName(sd_bus_message* call, void* root, sd_bus_error* error, std::string& name)
{
    TAtspiObject object;
    std::int32_t index = 0;
    if (const int r = ReadCall(call, root, error, object, "i", &index); r < 0)
        return r;
    if (index >= 0 && static_cast<std::size_t>(index) < object.Desc.Actions.size())
        name = ValidUtf8(object.Desc.Actions[static_cast<std::size_t>(index)]);
    return 0;
}

int GetName(sd_bus_message* call, void* root, sd_bus_error* error)
{
    std::string name;
    if (const int r = ReadActionName(call, root, error, name); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "s", name.c_str()); });
}

// Our actions have no description or key binding of their own; the index is still checked.
int GetNothing(sd_bus_message* call, void* root, sd_bus_error* error)
{
    std::string name;
    if (const int r = ReadActionName(call, root, error, name); r < 0)
        return r;
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "s", ""); });
}

int GetActions(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) {
        int r = sd_bus_message_open_container(reply, 'a', "(sss)");
        for (const std::string& name : object.Desc.Actions)
            if (r >= 0)
                r = sd_bus_message_append(reply, "(sss)", ValidUtf8(name).c_str(), "", "");
        return r < 0 ? r : sd_bus_message_close_container(reply);
    });
}

int DoAction(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    std::int32_t index = 0;
    if (const int r = ReadCall(call, root, error, object, "i", &index); r < 0)
        return r;
    // Queued only: the bridge runs it once this reply and every other one of this round is out.
    const bool queued = object.Tree().RequestAction(object.Node, index);
    if (queued)
        static_cast<TAtspiRoot*>(root)->ActionRequested(object.Window->Number);
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "b", queued); });
}

constexpr std::uint64_t METHOD = SD_BUS_VTABLE_UNPRIVILEGED;

const sd_bus_vtable TABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NActions", "i", GetNActions, 0, 0),
    SD_BUS_METHOD_WITH_ARGS("GetDescription", SD_BUS_ARGS("i", index), SD_BUS_RESULT("s", description), GetNothing, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetName", SD_BUS_ARGS("i", index), SD_BUS_RESULT("s", name), GetName, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetLocalizedName", SD_BUS_ARGS("i", index), SD_BUS_RESULT("s", name), GetName, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetKeyBinding", SD_BUS_ARGS("i", index), SD_BUS_RESULT("s", binding), GetNothing, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetActions", SD_BUS_NO_ARGS, SD_BUS_RESULT("a(sss)", actions), GetActions, METHOD),
    SD_BUS_METHOD_WITH_ARGS("DoAction", SD_BUS_ARGS("i", index), SD_BUS_RESULT("b", done), DoAction, METHOD),
    SD_BUS_VTABLE_END,
};

bool Has(const TAtspiObject& object) { return !object.IsApplication() && !object.Desc.Actions.empty(); }

} // namespace

const TAtspiInterface ATSPI_ACTION{"org.a11y.atspi.Action", TABLE, Has};

} // namespace Fw
