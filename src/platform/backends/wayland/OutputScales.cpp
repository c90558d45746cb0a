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
        it->second.Pending = std::max(1, factor);
}

void TOutputScales::SetHeight(std::uint32_t name, int height)
{
    if (const auto it = FOutputs.find(name); it != FOutputs.end())
        it->second.PendingHeight = std::max(0, height);
}

bool TOutputScales::Done(std::uint32_t name)
{
    const auto it = FOutputs.find(name);
    if (it == FOutputs.end())
        return false;
    it->second.Height = it->second.PendingHeight;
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

float TOutputScales::Height(std::uint32_t name) const
{
    const auto it = FOutputs.find(name);
    return it == FOutputs.end() ? 0 : static_cast<float>(it->second.Height) / static_cast<float>(it->second.Scale);
}

float TOutputScales::AnyHeight() const
{
    for (const auto& [name, output] : FOutputs)
        if (output.Height > 0)
            return static_cast<float>(output.Height) / static_cast<float>(output.Scale);
    return 0;
}

bool TWindowScale::Entered(std::uint32_t output, const TOutputScales& outputs)
{
    if (!outputs.Has(output))
        return false;
    FOn.insert(output);
    return Update(outputs);
}

bool TWindowScale::Left(std::uint32_t output, const TOutputScales& outputs)
{
    FOn.erase(output);
    return Update(outputs);
}

bool TWindowScale::Update(const TOutputScales& outputs)
{
    std::erase_if(FOn, [&](std::uint32_t output) { return !outputs.Has(output); });
    if (FOn.empty())
        return false;
    int scale = 1;
    for (const std::uint32_t output : FOn)
        scale = std::max(scale, outputs.Scale(output));
    if (scale == FBufferScale)
        return false;
    FBufferScale = scale;
    return FScale120 == 0;
}

bool TWindowScale::Prefer(std::uint32_t scale120)
{
    if (scale120 == FScale120)
        return false;
    FScale120 = scale120;
    return true;
}

float TWindowScale::Scale() const
{
    return FScale120 != 0 ? static_cast<float>(FScale120) / 120.0f : static_cast<float>(FBufferScale);
}

} // namespace Fw
