// org.a11y.atspi.Cache: clients ask a new application for its objects at once; nothing is cached
// here, so the list is empty and they ask the objects themselves.

#include "backends/atspi/Interfaces.h"

#include <systemd/sd-bus.h>

namespace Fw {

namespace {

int GetItems(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "a((so)(so)(so)iiassusau)", 0); });
}

const sd_bus_vtable TABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_ARGS("GetItems", SD_BUS_NO_ARGS, SD_BUS_RESULT("a((so)(so)(so)iiassusau)", nodes), GetItems,
                            SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL_WITH_ARGS("AddAccessible", SD_BUS_ARGS("((so)(so)(so)iiassusau)", nodeAdded), 0),
    SD_BUS_SIGNAL_WITH_ARGS("RemoveAccessible", SD_BUS_ARGS("(so)", nodeRemoved), 0),
    SD_BUS_VTABLE_END,
};

} // namespace

const sd_bus_vtable* const ATSPI_CACHE_TABLE = TABLE;

} // namespace Fw
