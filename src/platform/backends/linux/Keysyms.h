#pragma once

#include "seam/Input.h"

#include <cstdint>

namespace Fw {

// The framework's key for a keysym, as X and xkbcommon number them (TKey::Other for every key the
// controls do not read).
[[nodiscard]] TKey KeyFromKeysym(std::uint32_t keysym);

} // namespace Fw
