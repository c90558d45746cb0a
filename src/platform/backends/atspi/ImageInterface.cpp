// org.a11y.atspi.Image: an image area, described by what it shows. Its picture fills it: the
// picture's extents are the area's.

#include "backends/atspi/Bus.h"
#include "backends/atspi/Interfaces.h"
#include "backends/atspi/Vocabulary.h"

#include <systemd/sd-bus.h>

namespace Fw {

namespace {

int GetImageDescription(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root,
                        sd_bus_error* error)
{
    TAtspiObject object;
    // ResolveCall has filled in `error` by then, and sd-bus answers with that rather than with the
    // bare -1.
    if (!ResolveCall(root, path, object, error))
        return -1;
    // An image without a description answers with its name, so a reader still gets text where only
    // a name was given.
    const std::string& description = object.Desc.Description.empty() ? object.Desc.Name : object.Desc.Description;
    return sd_bus_message_append(reply, "s", ValidUtf8(description).c_str());
}

// The locale is the user's, the same for each image, so the path is not resolved.
int GetImageLocale(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", UserLocale().c_str());
}

// Opens the methods to unprivileged callers; without this flag sd-bus checks the sender's
// privileges before it dispatches a call.
constexpr std::uint64_t METHOD = SD_BUS_VTABLE_UNPRIVILEGED;

// The property offset 0 hands the getters the registered root pointer unchanged, which ResolveCall
// relies on.
const sd_bus_vtable TABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ImageDescription", "s", GetImageDescription, 0, 0),
    SD_BUS_PROPERTY("ImageLocale", "s", GetImageLocale, 0, 0),
    SD_BUS_METHOD_WITH_ARGS("GetImageExtents", SD_BUS_ARGS("u", coord_type), SD_BUS_RESULT("(iiii)", extents),
                            AnswerExtents, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetImagePosition", SD_BUS_ARGS("u", coord_type), SD_BUS_RESULT("i", x, "i", y),
                            AnswerPosition, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetImageSize", SD_BUS_NO_ARGS, SD_BUS_RESULT("i", width, "i", height), AnswerSize, METHOD),
    SD_BUS_VTABLE_END,
};

bool Has(const TAtspiObject& object) { return !object.IsApplication() && object.Desc.Role == TAccRole::Image; }

} // namespace

// The extern declaration in Interfaces.h gives this constant external linkage; without it,
// AtspiInterfaces could not refer to it.
const TAtspiInterface ATSPI_IMAGE{"org.a11y.atspi.Image", TABLE, Has};

} // namespace Fw
