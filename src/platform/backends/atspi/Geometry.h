#pragma once

// Places on the screen as AT-SPI asks for them: device pixels, relative to the screen, to the
// window's content, or to the object's parent (the screen for a window, the window for a control).
// Wayland does not say where a window is: screen coordinates are then the window's.

#include "backends/atspi/Root.h"
#include "gfx/Types.h"

#include <cstdint>

namespace Fw {

struct TDeviceRect {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// `rect`, in client device-independent pixels of the object's window, in coordinate type
// `coordType`; false for a coordinate type AT-SPI does not have.
[[nodiscard]] bool ToDevice(const TAtspiObject& object, const TRectF& rect, std::uint32_t coordType, TDeviceRect& device);
// The point (x, y) of coordinate type `coordType` in client device-independent pixels.
[[nodiscard]] bool ToClient(const TAtspiObject& object, std::int32_t x, std::int32_t y, std::uint32_t coordType,
                            TPointF& client);

} // namespace Fw
