// A module built as the X11 module is (fw_add_program_module): it takes the framework from the
// program that loads it. Its functions read and change the framework's state from the module's
// side, for OneCopyTest to compare with the program's.

#include "core/SysUtils.h"

extern "C" {

Fw::TDateTime ProbeTime()
{
    return Fw::GetTime();
}

void ProbeSetTimeSeparator(const char* separator)
{
    Fw::FormatSettings.TimeSeparator = separator;
}

const char* ProbeTimeSeparator()
{
    return Fw::FormatSettings.TimeSeparator.c_str();
}

} // extern "C"
