#pragma once

// The AT-SPI interfaces the bridge serves, one file each. Each is one sd-bus table of its methods
// and properties, from which sd-bus dispatches calls, checks their arguments against the
// signatures, and answers Properties.Get/GetAll/Set and Introspect; and one rule for which of our
// objects have it, which the object lookup, GetInterfaces and dispatch all read.

#include "backends/atspi/Root.h"

// The tables are sd-bus's by nature; this header is for the files that serve them alone.
#include <systemd/sd-bus.h>

#include <functional>
#include <span>

namespace Fw {

struct TAtspiInterface {
    const char* Name;
    const sd_bus_vtable* Table;
    bool (*Has)(const TAtspiObject& object);
};

extern const TAtspiInterface ATSPI_ACCESSIBLE;
extern const TAtspiInterface ATSPI_APPLICATION;
extern const TAtspiInterface ATSPI_COMPONENT;
extern const TAtspiInterface ATSPI_ACTION;
extern const TAtspiInterface ATSPI_TEXT;
extern const TAtspiInterface ATSPI_IMAGE;

// The cache of the application's objects (org.a11y.atspi.Cache at ATSPI_CACHE_PATH), always empty.
inline constexpr const char* ATSPI_CACHE_PATH = "/org/a11y/atspi/cache";
extern const sd_bus_vtable* const ATSPI_CACHE_TABLE;

// Every interface above, in the order GetInterfaces lists them.
[[nodiscard]] std::span<const TAtspiInterface* const> AtspiInterfaces();

// For the handlers, whose user data is the root the tables are registered with: the object a
// call or a property read is addressed to (false, with an UnknownObject error, where it has gone).
[[nodiscard]] bool ResolveCall(void* root, const char* path, TAtspiObject& object, sd_bus_error* error);
// Resolves the object `call` is addressed to and reads its arguments of `signature` into `args`
// (as sd_bus_message_read does); a negative handler result where either fails.
template <class... A>
int ReadCall(sd_bus_message* call, void* root, sd_bus_error* error, TAtspiObject& object, const char* signature,
             A*... args)
{
    if (!ResolveCall(root, sd_bus_message_get_path(call), object, error))
        return -1;
    return *signature == '\0' ? 0 : sd_bus_message_read(call, signature, args...);
}
// Builds and sends the reply to `call`, whose values `fill` appends; returns what an sd-bus handler
// returns. A value that cannot be appended makes the reply an error, never a broken message.
int Reply(sd_bus_message* call, const std::function<int(sd_bus_message*)>& fill);

// Handlers that more than one interface serves: an object's extents (u -> (iiii)), position
// (u -> ii) and size (-> ii) in device pixels.
int AnswerExtents(sd_bus_message* call, void* root, sd_bus_error* error);
int AnswerPosition(sd_bus_message* call, void* root, sd_bus_error* error);
int AnswerSize(sd_bus_message* call, void* root, sd_bus_error* error);
// For what our objects cannot do (move, scroll, select): false, the arguments checked by the table.
int AnswerFalse(sd_bus_message* call, void* root, sd_bus_error* error);

} // namespace Fw
