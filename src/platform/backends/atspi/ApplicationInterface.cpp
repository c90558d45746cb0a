// org.a11y.atspi.Application: the program as a whole, at the root of its windows.

#include "backends/atspi/Bus.h"
#include "backends/atspi/Interfaces.h"
#include "backends/atspi/Vocabulary.h"

#include <systemd/sd-bus.h>


namespace Fw {

namespace {

// Answers for the program as a whole: fixed facts about the toolkit, the user's locale, and a
// number that the other side assigns. The handlers look at no object path, as the interface is
// meant for the application object alone, which Has ensures. The only state is AppId in the root,
// written by SetId and read back by GetId.
int GetToolkitName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", ATSPI_TOOLKIT);
}

int GetVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", "1.0");
}

int GetAtspiVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", "2.1");
}

int GetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* root, sd_bus_error*)
{
    return sd_bus_message_append(reply, "i", static_cast<TAtspiRoot*>(root)->AppId);
}

// The registry numbers the applications it knows.
int SetId(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* root, sd_bus_error*)
{
    // Reads straight into the root, so the next read of Id returns the new number. A negative
    // result is passed on to sd-bus as the failure of the write.
    return sd_bus_message_read(value, "i", &static_cast<TAtspiRoot*>(root)->AppId);
}

// The locale of the user's messages, whatever category is asked for.
int GetLocale(sd_bus_message* call, void*, sd_bus_error*)
{
    std::uint32_t category = 0;
    // The category is read although the answer does not depend on it, so a call without that
    // argument fails here.
    if (const int r = sd_bus_message_read(call, "u", &category); r < 0)
        return r;
    const std::string name = UserLocale();
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "s", name.c_str()); });
}

// The constant flag tells clients that they may cache the first three values. Id must not carry
// it, since SetId can change it; its unprivileged flag lets an ordinary peer write it.
const sd_bus_vtable TABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", GetToolkitName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", GetVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", GetAtspiVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", GetId, SetId, 0, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_ARGS("GetLocale", SD_BUS_ARGS("u", lctype), SD_BUS_RESULT("s", locale), GetLocale,
                            SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The opposite of the Action interface's test, which turns the application away.
bool Has(const TAtspiObject& object) { return object.IsApplication(); }

} // namespace

const TAtspiInterface ATSPI_APPLICATION{"org.a11y.atspi.Application", TABLE, Has};

} // namespace Fw
