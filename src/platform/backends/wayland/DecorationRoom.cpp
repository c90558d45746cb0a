#include "backends/wayland/DecorationRoom.h"

#include "core/Exceptions.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <string>

namespace Fw {

namespace {

// What one call into libdecor takes at most, measured with a margin: loading the Cairo plugin
// and the libraries under it (4.6 MiB of address space), the first drawing of the title bar
// (4 MiB with Pango's fonts and threads).
constexpr std::size_t DECORATION_ROOM = std::size_t{8} << 20;
constexpr std::size_t THREAD_STACK = std::size_t{512} << 10;

} // namespace

void CheckDecorationRoom()
{
    void* room = mmap(nullptr, DECORATION_ROOM, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        throw EPlatformError("Too little memory is left to show the window: "
                             + std::to_string(DECORATION_ROOM >> 20)
                             + " MiB of address space are needed for its title bar beyond what the program holds");
    munmap(room, DECORATION_ROOM);
}

void UseSmallThreadStacks()
{
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0)
        return;
    std::size_t size = 0;
    if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > THREAD_STACK
        && pthread_attr_setstacksize(&attributes, THREAD_STACK) == 0)
        (void)pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

} // namespace Fw
