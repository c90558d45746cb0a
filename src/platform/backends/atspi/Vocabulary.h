#pragma once

// AT-SPI's words for what our tree describes: the bus names, interfaces and numbers of
// atspi-constants.h that the bridge speaks.

#include "backends/atspi/Root.h"
#include "seam/Accessibility.h"

#include <cstdint>
#include <string>

namespace Fw {

inline constexpr const char* ATSPI_REGISTRY = "org.a11y.atspi.Registry";
inline constexpr const char* ATSPI_TOOLKIT = "Tarrowby";

inline constexpr std::uint32_t ATSPI_ROLE_APPLICATION = 75;

// Coordinate types of Component, Text and Image calls.
enum : std::uint32_t { ATSPI_COORD_SCREEN = 0, ATSPI_COORD_WINDOW = 1, ATSPI_COORD_PARENT = 2 };

// The locale the user runs the program in, as the environment names it (LC_ALL, LC_MESSAGES,
// LANG), made valid UTF-8; "C" where it names none.
[[nodiscard]] std::string UserLocale();

[[nodiscard]] std::uint32_t RoleNumber(TAccRole role);
[[nodiscard]] const char* RoleName(TAccRole role);

// A state set as GetState answers it: bits 0-31 and 32-63.
struct TStateSet {
    std::uint32_t Low = 0;
    std::uint32_t High = 0;
};
// The states of a window or control, the window's being active among them.
[[nodiscard]] TStateSet StatesOf(const TAtspiObject& object);

} // namespace Fw
