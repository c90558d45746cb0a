#include "core/MemoryShortage.h"

namespace Fw {

// Windows has no limit on a process's address space for the user to set: an allocation fails
// only when the system's memory is gone, and then as std::bad_alloc, which the program reports.
void ReportMemoryShortage() {}

bool NearAddressSpaceLimit()
{
    return false;
}

std::string TooLittleMemory()
{
    return "Too little memory: the system has no more to give the program.";
}

} // namespace Fw
