#pragma once

// SDL's input codes as the framework's own input structs (seam/Input.h).

#include "seam/Input.h"

#include <cstdint>

namespace Fw {

// The modifier keys of an SDL key modifier mask (SDL_Keymod).
[[nodiscard]] TShiftState ShiftFromSdl(std::uint16_t mod);
// The key of an SDL key code (SDL_Keycode); TKey::Other for every key the framework has no name for.
[[nodiscard]] TKey KeyFromSdl(std::int32_t code);
// The mouse button of an SDL button number; the left one for any button beyond the three.
[[nodiscard]] TMouseButton ButtonFromSdl(std::uint8_t button);

} // namespace Fw
