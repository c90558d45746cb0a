// Loaded into the program (LD_PRELOAD): the system has no memory for the storage of a bitmap of
// 640 x 480 pixels, so that every paint of the image area fails, while everything else gets the
// memory it asks for.
#include <dlfcn.h>
#include <errno.h>
#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>

namespace {

constexpr std::size_t REFUSED_BYTES = 640 * 480 * 4;

using TMmap = void* (*)(void*, std::size_t, int, int, int, off_t);

void* Map(const char* name, void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    if (length == REFUSED_BYTES && (flags & MAP_ANONYMOUS) != 0) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    const auto next = reinterpret_cast<TMmap>(dlsym(RTLD_NEXT, name));
    return next(address, length, protection, flags, fd, offset);
}

} // namespace

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return Map("mmap", address, length, protection, flags, fd, offset);
}

extern "C" void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return Map("mmap64", address, length, protection, flags, fd, offset);
}
