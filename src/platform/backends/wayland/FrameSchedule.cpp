#include "backends/wayland/FrameSchedule.h"

#include <algorithm>
#include <cmath>

namespace Fw {

namespace {

// Device pixels for `logical` ones at `scale`, in floating point so that nothing overflows.
double Device(int logical, double scale)
{
    return std::round(static_cast<double>(logical) * scale);
}

} // namespace

TSize LargestContent(TSize outputs, TSize own, float scale)
{
    const double s = std::isfinite(scale) && scale > 0 ? std::min<double>(scale, MAX_SCALE) : 1;
    // The outputs' size, or the window's own where it is larger or no output told it.
    int width = std::max(outputs.Width, own.Width);
    int height = std::max(outputs.Height, own.Height);
    if (outputs.Width <= 0)
        width = MAX_DEVICE_SIDE;
    if (outputs.Height <= 0)
        height = MAX_DEVICE_SIDE;
    // At most MAX_DEVICE_SIDE device pixels a side...
    const int side = std::max(1, static_cast<int>(std::floor(MAX_DEVICE_SIDE / s)));
    width = std::clamp(width, 1, side);
    height = std::clamp(height, 1, side);
    // ... and MAX_PICTURE_BYTES a picture: the longer side gives way, down to the shorter one,
    // then both. A pixel less than the quotient allows for the rounding of the device size.
    const double pixels = static_cast<double>(MAX_PICTURE_BYTES / 4);
    const auto fits = [&] { return Device(width, s) * Device(height, s) <= pixels; };
    if (!fits()) {
        int& longer = width >= height ? width : height;
        const int shorter = width >= height ? height : width;
        longer = std::max(shorter, static_cast<int>(std::floor(pixels / Device(shorter, s) / s)) - 1);
        if (!fits())
            width = height = std::max(1, static_cast<int>(std::floor((std::sqrt(pixels) - 1) / s)));
    }
    return {width, height};
}

TSize DeviceSize(TSize logical, float scale)
{
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
    const auto side = [s](int length) {
        return static_cast<int>(std::clamp(Device(length, s), 1.0, static_cast<double>(MAX_DEVICE_SIDE)));
    };
    return {side(logical.Width), side(logical.Height)};
}

TFrameSchedule::TFrameSchedule(int width, int height)
    : FWidth(std::max(1, width)), FHeight(std::max(1, height)), FFloatingWidth(FWidth), FFloatingHeight(FHeight),
      FDecorated{FWidth, FHeight}
{
}

void TFrameSchedule::Limit(TSize largest)
{
    const int width = std::min(FWidth, std::max(1, largest.Width));
    const int height = std::min(FHeight, std::max(1, largest.Height));
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    FNeedsPaint = true;
}

void TFrameSchedule::Configure(int width, int height, bool floating, float scale, TSize largest)
{
    // A size of 0 leaves it to us (xdg-shell); a negative one is a broken compositor's, and taken
    // the same way rather than as a picture of no pixels. One beyond what the outputs show is
    // clamped before anything is allocated for it.
    const int newWidth = width > 0 ? std::min(width, std::max(1, largest.Width)) : FFloatingWidth;
    const int newHeight = height > 0 ? std::min(height, std::max(1, largest.Height)) : FFloatingHeight;
    if (floating) {
        FFloatingWidth = newWidth;
        FFloatingHeight = newHeight;
    }
    const bool resized = newWidth != FWidth || newHeight != FHeight;
    FWidth = newWidth;
    FHeight = newHeight;
    // The content does not change with the window's state (active or not): libdecor redraws the
    // title bar itself, into new buffers of its subsurfaces, which show only once our surface is
    // committed (the old ones, let go, show nothing meanwhile). libdecor asks for that commit
    // when it redraws on its own, not after a configure: the loop makes it, once the events that
    // came with the configure are handled. Not above scale 1: there libdecor first draws at
    // scale 1, until its surfaces learn their outputs, and then draws again and asks for the
    // commit itself; committing its first drawing would show it, and weston, told of the
    // second's damage in the first's buffer coordinates, leaves part of the first on the screen.
    // A new picture, with a second buffer while the compositor holds the first, is made only for
    // the first configure and a new size.
    if (!FConfigured || resized)
        FNeedsPaint = true;
    else if (scale == 1)
        FCommitDue = true;
    FConfigured = true;
}

void TFrameSchedule::Committed()
{
    FFramePending = true;
    FCommitDue = false;
}

} // namespace Fw
