#include "core/PageMemory.h"

#include <sys/mman.h>

namespace Fw {

void* AllocatePages(std::size_t bytes)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void FreePages(void* memory, std::size_t bytes)
{
    munmap(memory, bytes);
}

} // namespace Fw
