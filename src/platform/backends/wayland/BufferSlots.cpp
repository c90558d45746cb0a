/*
 * Picks slots by size and busy flag alone: Take leaves its slot free, and only Attached makes it
 * busy, until Released.
 */
#include "backends/wayland/BufferSlots.h"

namespace Fw {

TBufferSlots::TTake TBufferSlots::Take(int width, int height)
{
    // An exact match wins over remaking an earlier slot: with 10x10 and 20x20 free, 20x20 gets
    // slot 1.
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
    // at() raises std::out_of_range for an unknown slot, -1 included.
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
