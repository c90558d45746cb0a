/*
 * Keeps the set of outputs a window is on and derives its scale from it: Entered and Left edit the
 * set, Update recomputes the integer scale, and a nonzero value from Prefer overrides that in
 * Scale().
 */
#include "backends/wayland/WindowScale.h"

#include <algorithm>

namespace Fw {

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
    // Stored even while a preferred scale hides it, so that Prefer(0) falls back to a current
    // value.
    return FScale120 == 0;
}

bool TWindowScale::Prefer(std::uint32_t scale120)
{
    scale120 = std::min<std::uint32_t>(scale120, MAX_SCALE * 120);
    if (scale120 == FScale120)
        return false;
    FScale120 = scale120;
    return true;
}

float TWindowScale::Scale() const
{
    // 180 gives 1.5.
    return FScale120 != 0 ? static_cast<float>(FScale120) / 120.0f : static_cast<float>(FBufferScale);
}

} // namespace Fw
