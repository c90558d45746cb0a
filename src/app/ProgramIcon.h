#pragma once

// The program's icon for the windows it shows, made at build time from the PNG icon that the
// desktop entry installs, so that no file is read at run time. Empty (no pixels) where the system
// takes the icon from the executable (Windows: Tarrowby.rc).

#include "seam/Backend.h"

namespace ProgramIcon {

[[nodiscard]] Fw::TWindowIcon Icon();

} // namespace ProgramIcon
