#pragma once

// The program's icon for the windows it shows, made at build time from the PNG icon that the
// desktop entry installs, so that no file is read at run time. Windows shows the icon of the
// executable's resources instead (Tarrowby.rc, every size), and its backend leaves these pixels be.

#include "seam/Backend.h"

namespace ProgramIcon {

[[nodiscard]] Fw::TWindowIcon Icon();

} // namespace ProgramIcon
