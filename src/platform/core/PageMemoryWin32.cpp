/*
 * Reserves and commits pages in one VirtualAlloc call, and releases the whole reservation by its
 * base address.
 */
#include "core/PageMemory.h"

#include <windows.h>

namespace Fw {

void* AllocatePages(std::size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreePages(void* memory, std::size_t)
{
    VirtualFree(memory, 0, MEM_RELEASE);
}

} // namespace Fw
