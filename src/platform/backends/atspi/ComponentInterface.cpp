// org.a11y.atspi.Component: where a window or control is on the screen, what is at a point, and
// the keyboard focus. Windows and controls cannot be moved or resized from outside.

#include "backends/atspi/Geometry.h"
#include "backends/atspi/Interfaces.h"
#include "backends/atspi/Vocabulary.h"

#include <systemd/sd-bus.h>

namespace Fw {

namespace {

// These numbers go out as they are in GetLayer's reply, so they are part of the protocol and
// cannot be renumbered.
enum : std::uint32_t { LAYER_WIDGET = 3, LAYER_WINDOW = 7 };

// The userdata is the TAtspiRoot registered with the table. FindObject hands back that same root
// for every path, so it does not tell which object is meant; the handlers get that from ReadCall.
TAtspiRoot& RootOf(void* userdata) { return *static_cast<TAtspiRoot*>(userdata); }

int UnknownCoordinates(sd_bus_error* error)
{
    // sd_bus_error_set returns a negative errno; handlers return it unchanged, and sd-bus then
    // sends the error as the reply.
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Unknown coordinate type");
}

// The object's extents in `coordType`, read off `call`'s first argument.
int ReadExtents(sd_bus_message* call, void* root, sd_bus_error* error, TDeviceRect& extents)
{
    TAtspiObject object;
    std::uint32_t coordType = 0;
    // A negative result goes straight back to sd-bus. On 0 the extents are filled in and nothing
    // has been sent yet, so the caller still owes the reply.
    if (const int r = ReadCall(call, root, error, object, "u", &coordType); r < 0)
        return r;
    return ToDevice(object, object.Desc.Bounds, coordType, extents) ? 0 : UnknownCoordinates(error);
}

// The point of `call`'s (x, y, coordType) arguments in client coordinates.
int ReadPoint(sd_bus_message* call, void* root, sd_bus_error* error, TAtspiObject& object, TPointF& point)
{
    std::int32_t x = 0, y = 0;
    std::uint32_t coordType = 0;
    if (const int r = ReadCall(call, root, error, object, "iiu", &x, &y, &coordType); r < 0)
        return r;
    // The reverse of ReadExtents: here the caller's point is converted, so that it can be compared
    // with Bounds and looked up in the tree without converting those.
    return ToClient(object, x, y, coordType, point) ? 0 : UnknownCoordinates(error);
}

int Contains(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    TPointF point;
    if (const int r = ReadPoint(call, root, error, object, point); r < 0)
        return r;
    // sd-bus reads an int for "b"; the bool becomes one when passed as a variadic argument.
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "b", object.Desc.Bounds.Contains(point)); });
}

int GetAccessibleAtPoint(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    TPointF point;
    if (const int r = ReadPoint(call, root, error, object, point); r < 0)
        return r;
    // Only a window has children; a point on none of them has no child there.
    TAccNodeId hit = object.Node == ACC_ROOT ? object.Tree().NodeAt(point) : ACC_NO_NODE;
    // The tree may answer with the window itself where no control lies under the point. A window
    // is not its own child, so that counts as no hit.
    if (hit == ACC_ROOT)
        hit = ACC_NO_NODE;
    // A miss is still a regular reply: AppendNode is given ACC_NO_NODE and no error is raised.
    return Reply(call, [&](sd_bus_message* reply) { return RootOf(root).AppendNode(reply, *object.Window, hit); });
}

} // namespace

int AnswerExtents(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TDeviceRect e;
    if (const int r = ReadExtents(call, root, error, e); r < 0)
        return r;
    // The parentheses make one struct of four integers, as the table declares; AnswerPosition
    // sends two separate integers, without a struct.
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "(iiii)", e.X, e.Y, e.Width, e.Height); });
}

int AnswerPosition(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TDeviceRect e;
    if (const int r = ReadExtents(call, root, error, e); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "ii", e.X, e.Y); });
}

int AnswerSize(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    TDeviceRect e;
    // The empty signature means that there are no arguments to read. The caller gives no
    // coordinate type, so one is fixed below; a width and height do not depend on where the origin
    // lies.
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    (void)ToDevice(object, object.Desc.Bounds, ATSPI_COORD_WINDOW, e);
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "ii", e.Width, e.Height); });
}

namespace {

int GetLayer(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) {
        // The enum's fixed 32-bit unsigned type matches what "u" reads from the variadic
        // arguments. A window answers 7, a control 3.
        return sd_bus_message_append(reply, "u", object.Node == ACC_ROOT ? LAYER_WINDOW : LAYER_WIDGET);
    });
}

int GetMDIZOrder(sd_bus_message* call, void*, sd_bus_error*)
{
    // The same for every object, so the call's object is not read; FindObject has already checked
    // that the path has this interface.
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "n", std::int16_t{0}); });
}

int GrabFocus(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TAtspiObject object;
    if (const int r = ReadCall(call, root, error, object, ""); r < 0)
        return r;
    // Asked for before the reply is built, so the reply carries the outcome. A refusal is answered
    // with false, not with an error.
    const bool done = object.Tree().RequestFocus(object.Node);
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "b", done); });
}

int GetAlpha(sd_bus_message* call, void*, sd_bus_error*)
{
    // Must stay a floating-point literal: "d" reads a double from the variadic arguments, and an
    // integer 1 would be misread.
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "d", 1.0); });
}

// Without this flag sd-bus would demand privileges of the caller and turn ordinary clients away.
constexpr std::uint64_t METHOD = SD_BUS_VTABLE_UNPRIVILEGED;

// sd-bus compares a call's signature with the one listed here before it runs the handler, so each
// entry must agree with what its handler reads and appends. The methods that move, resize or
// scroll are listed with AnswerFalse, so that clients get a plain "no" instead of an
// unknown-method error; each of them therefore has to declare a single "b" as its result.
const sd_bus_vtable TABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_ARGS("Contains", SD_BUS_ARGS("i", x, "i", y, "u", coord_type), SD_BUS_RESULT("b", contains),
                            Contains, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetAccessibleAtPoint", SD_BUS_ARGS("i", x, "i", y, "u", coord_type),
                            SD_BUS_RESULT("(so)", accessible), GetAccessibleAtPoint, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetExtents", SD_BUS_ARGS("u", coord_type), SD_BUS_RESULT("(iiii)", extents), AnswerExtents,
                            METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetPosition", SD_BUS_ARGS("u", coord_type), SD_BUS_RESULT("i", x, "i", y), AnswerPosition,
                            METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetSize", SD_BUS_NO_ARGS, SD_BUS_RESULT("i", width, "i", height), AnswerSize, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetLayer", SD_BUS_NO_ARGS, SD_BUS_RESULT("u", layer), GetLayer, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetMDIZOrder", SD_BUS_NO_ARGS, SD_BUS_RESULT("n", order), GetMDIZOrder, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GrabFocus", SD_BUS_NO_ARGS, SD_BUS_RESULT("b", focused), GrabFocus, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetAlpha", SD_BUS_NO_ARGS, SD_BUS_RESULT("d", alpha), GetAlpha, METHOD),
    SD_BUS_METHOD_WITH_ARGS("SetExtents", SD_BUS_ARGS("i", x, "i", y, "i", width, "i", height, "u", coord_type),
                            SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("SetPosition", SD_BUS_ARGS("i", x, "i", y, "u", coord_type), SD_BUS_RESULT("b", done),
                            AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("SetSize", SD_BUS_ARGS("i", width, "i", height), SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("ScrollTo", SD_BUS_ARGS("u", type), SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("ScrollToPoint", SD_BUS_ARGS("u", type, "i", x, "i", y), SD_BUS_RESULT("b", done), AnswerFalse,
                            METHOD),
    SD_BUS_VTABLE_END,
};

// FindObject asks this for each call. The application object has no bounds of its own to report,
// so there the interface does not exist and sd-bus answers with its own error.
bool Has(const TAtspiObject& object) { return !object.IsApplication(); }

} // namespace

// The name must be the exact D-Bus name: the connection registers the table under it, and
// FindObject compares it letter by letter.
const TAtspiInterface ATSPI_COMPONENT{"org.a11y.atspi.Component", TABLE, Has};

} // namespace Fw
