#pragma once

// Memory straight from the system in whole pages, zero-filled, for large buffers that should go
// back to the system as soon as they are freed. One implementation per system
// (PageMemoryPosix.cpp, PageMemoryWin32.cpp).

#include <cstddef>

namespace Fw {

// `bytes` of zero-filled, readable and writable memory, or nullptr if the system has none to give.
[[nodiscard]] void* AllocatePages(std::size_t bytes);

// Gives back memory that AllocatePages returned for the same `bytes`.
void FreePages(void* memory, std::size_t bytes);

} // namespace Fw
