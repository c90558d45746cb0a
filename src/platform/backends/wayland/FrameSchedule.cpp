#include "backends/wayland/FrameSchedule.h"

#include <algorithm>

namespace Fw {

TFrameSchedule::TFrameSchedule(int width, int height)
    : FWidth(std::max(1, width)), FHeight(std::max(1, height)), FFloatingWidth(FWidth), FFloatingHeight(FHeight)
{
}

void TFrameSchedule::Configure(int width, int height, bool floating, float scale)
{
    // A size of 0 leaves it to us (xdg-shell); a negative one is a broken compositor's, and taken
    // the same way rather than as a picture of no pixels.
    const int newWidth = width > 0 ? width : FFloatingWidth;
    const int newHeight = height > 0 ? height : FFloatingHeight;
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

TBufferSlots::TTake TBufferSlots::Take(int width, int height)
{
    for (std::size_t i = 0; i < FSlots.size(); ++i)
        if (!FSlots[i].Busy && FSlots[i].Width == width && FSlots[i].Height == height)
            return {static_cast<int>(i), false};
    for (std::size_t i = 0; i < FSlots.size(); ++i)
        if (!FSlots[i].Busy) {
            FSlots[i] = {width, height, false};
            return {static_cast<int>(i), true};
        }
    if (FSlots.size() >= MAX)
        return {};
    FSlots.push_back({width, height, false});
    return {static_cast<int>(FSlots.size() - 1), true};
}

void TBufferSlots::Attached(int slot)
{
    FSlots.at(static_cast<std::size_t>(slot)).Busy = true;
}

void TBufferSlots::Released(int slot)
{
    FSlots.at(static_cast<std::size_t>(slot)).Busy = false;
}

bool TBufferSlots::Busy(int slot) const
{
    return FSlots.at(static_cast<std::size_t>(slot)).Busy;
}

} // namespace Fw
