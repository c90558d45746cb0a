/*
 * Holds the list of served interfaces and the helpers their handlers share: ResolveCall finds the
 * addressed object, and Reply builds and sends the answer.
 */
#include "backends/atspi/Interfaces.h"

#include "backends/atspi/Bus.h"

#include <systemd/sd-bus.h>

#include <array>

namespace Fw {

std::span<const TAtspiInterface* const> AtspiInterfaces()
{
    // Static because the returned span points into it. The size must match the entries, or null
    // pointers would end up in the span.
    static const std::array<const TAtspiInterface*, 6> ALL{&ATSPI_ACCESSIBLE, &ATSPI_APPLICATION, &ATSPI_COMPONENT,
                                                           &ATSPI_ACTION,     &ATSPI_TEXT,        &ATSPI_IMAGE};
    return ALL;
}

bool ResolveCall(void* root, const char* path, TAtspiObject& object, sd_bus_error* error)
{
    if (path != nullptr && static_cast<TAtspiRoot*>(root)->Resolve(path, object))
        return true;
    sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_OBJECT, "No such object");
    return false;
}

int Reply(sd_bus_message* call, const std::function<int(sd_bus_message*)>& fill)
{
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_return(call, &raw);
    if (r < 0)
        return r;
    const TMessageHandle reply(raw);
    // Nothing has been sent yet, so the negative result makes sd-bus answer the call with an
    // error.
    if (r = fill(raw); r < 0)
        return r;
    // With a null bus, sd-bus sends on the one the message belongs to. The 1 returned below marks
    // the call as handled.
    r = sd_bus_send(nullptr, raw, nullptr);
    return r < 0 ? r : 1;
}

int AnswerFalse(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "b", false); });
}

} // namespace Fw
