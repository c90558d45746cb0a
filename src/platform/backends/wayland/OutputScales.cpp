/*
 * Keeps two sets of properties for each output: a pending one that SetScale and SetMode fill, and
 * a current one that Done copies it to. The queries read the current set alone, so a
 * half-announced change does not show. Scale is at least 1 in every entry, so the divisions need
 * no check.
 */
#include "backends/wayland/OutputScales.h"

#include <algorithm>

namespace Fw {

void TOutputScales::Add(std::uint32_t name)
{
    FOutputs[name] = {};
}

void TOutputScales::SetScale(std::uint32_t name, int factor)
{
    if (const auto it = FOutputs.find(name); it != FOutputs.end())
        it->second.Pending = std::clamp(factor, 1, MAX_SCALE);
}

void TOutputScales::SetMode(std::uint32_t name, int width, int height)
{
    if (const auto it = FOutputs.find(name); it != FOutputs.end())
        it->second.PendingMode = {std::clamp(width, 0, MAX_DEVICE_SIDE), std::clamp(height, 0, MAX_DEVICE_SIDE)};
}

bool TOutputScales::Done(std::uint32_t name)
{
    const auto it = FOutputs.find(name);
    if (it == FOutputs.end())
        return false;
    // Copied before the early return: a new mode counts even where the scale stays and the result
    // is false.
    it->second.Mode = it->second.PendingMode;
    if (it->second.Scale == it->second.Pending)
        return false;
    it->second.Scale = it->second.Pending;
    return true;
}

void TOutputScales::Remove(std::uint32_t name)
{
    FOutputs.erase(name);
}

int TOutputScales::Scale(std::uint32_t name) const
{
    const auto it = FOutputs.find(name);
    return it == FOutputs.end() ? 0 : it->second.Scale;
}

int TOutputScales::Largest() const
{
    int largest = 1;
    for (const auto& [name, output] : FOutputs)
        largest = std::max(largest, output.Scale);
    return largest;
}

float TOutputScales::Side(std::uint32_t name, int TSize::*side) const
{
    const auto it = FOutputs.find(name);
    return it == FOutputs.end() ? 0 : static_cast<float>(it->second.Mode.*side) / static_cast<float>(it->second.Scale);
}

float TOutputScales::AnySide(int TSize::*side) const
{
    // The map is ordered, so of several known outputs the one with the lowest name decides.
    for (const auto& [name, output] : FOutputs)
        if (output.Mode.*side > 0)
            return static_cast<float>(output.Mode.*side) / static_cast<float>(output.Scale);
    return 0;
}

TSize TOutputScales::Extent() const
{
    TSize extent;
    for (const auto& [name, output] : FOutputs) {
        // Rounds up: 2561 device pixels at scale 2 give (2561 + 1) / 2 = 1281, while an unknown
        // side stays (0 + 1) / 2 = 0.
        extent.Width = std::max(extent.Width, (output.Mode.Width + output.Scale - 1) / output.Scale);
        extent.Height = std::max(extent.Height, (output.Mode.Height + output.Scale - 1) / output.Scale);
    }
    return extent;
}

} // namespace Fw
