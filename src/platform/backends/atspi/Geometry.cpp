/*
 * Converts between a window's client coordinates, which are device-independent, and the device
 * pixels AT-SPI uses. Both directions take their offset from Origin and the factor from the
 * window's scale, and both leave the output untouched when the coordinate type is unknown.
 */
#include "backends/atspi/Geometry.h"

#include "backends/atspi/Vocabulary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fw {

namespace {

// The client area's top-left in `coordType`, in device pixels; false for an unknown type.
bool Origin(const TAtspiObject& object, std::uint32_t coordType, std::int64_t& x, std::int64_t& y)
{
    x = y = 0;
    // Parent coordinates are reduced to one of the other two types, so the tests below need not
    // know them.
    if (coordType == ATSPI_COORD_PARENT)
        coordType = object.Node == ACC_ROOT ? ATSPI_COORD_SCREEN : ATSPI_COORD_WINDOW;
    if (coordType == ATSPI_COORD_WINDOW)
        return true;
    if (coordType != ATSPI_COORD_SCREEN)
        return false;
    int ox = 0, oy = 0;
    // If the window cannot tell its origin, x and y stay 0 and the call still succeeds.
    if (object.Window->Window->ScreenOrigin(ox, oy)) {
        x = ox;
        y = oy;
    }
    return true;
}

std::int32_t Fit(double value)
{
    constexpr double LOW = std::numeric_limits<std::int32_t>::min();
    constexpr double HIGH = std::numeric_limits<std::int32_t>::max();
    // Clamping comes before the cast, since converting a double outside the range of int32 is
    // undefined; NaN becomes 0.
    return static_cast<std::int32_t>(std::isnan(value) ? 0 : std::clamp(std::round(value), LOW, HIGH));
}

} // namespace

bool ToDevice(const TAtspiObject& object, const TRectF& rect, std::uint32_t coordType, TDeviceRect& device)
{
    std::int64_t x = 0, y = 0;
    if (!Origin(object, coordType, x, y))
        return false;
    const double scale = object.Window->Window->Scale();
    // Both edges rounded, so that neighbours meet without a gap or an overlap.
    const double left = std::round(rect.Left * scale), top = std::round(rect.Top * scale);
    // The size is the difference of rounded edges, not a rounded width. At scale 1.5, spans 0 to 3
    // and 3 to 5 become 0 to 5 and 5 to 8: widths 5 and 3.
    device = {Fit(left + static_cast<double>(x)), Fit(top + static_cast<double>(y)),
              Fit(std::round(rect.Right * scale) - left), Fit(std::round(rect.Bottom * scale) - top)};
    return true;
}

bool ToClient(const TAtspiObject& object, std::int32_t x, std::int32_t y, std::uint32_t coordType, TPointF& client)
{
    std::int64_t ox = 0, oy = 0;
    if (!Origin(object, coordType, ox, oy))
        return false;
    const double scale = object.Window->Window->Scale();
    // The origin is in device pixels, so it is subtracted before dividing: with origin 100 and
    // scale 2, x = 300 gives 100.
    client = {static_cast<float>((static_cast<double>(x) - static_cast<double>(ox)) / scale),
              static_cast<float>((static_cast<double>(y) - static_cast<double>(oy)) / scale)};
    return true;
}

} // namespace Fw
