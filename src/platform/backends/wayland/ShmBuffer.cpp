/*
 * Makes a picture that the program draws and the compositor reads in the same memory. The
 * constructor checks the size, reserves and maps a memory file, and wraps it in a wl_buffer
 * through a short-lived pool; a step that fails throws EPlatformError. The buffer's listener holds
 * the object's address, so the object must stay where it is until it is destroyed.
 */
#include "backends/wayland/ShmBuffer.h"

#include "backends/wayland/OutputScales.h"
#include "core/Exceptions.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace Fw {

namespace {

const wl_buffer_listener BufferListener = {[](void* data, wl_buffer* buffer) { TShmBuffer::Release(data, buffer); }};

} // namespace

void TShmBuffer::Release(void* data, wl_buffer*)
{
    if (const auto& released = static_cast<TShmBuffer*>(data)->FReleased)
        released();
}

TShmBuffer::TShmBuffer(wl_shm* shm, int width, int height, bool withAlpha, std::function<void()> released)
    : FReleased(std::move(released))
{
    // wl_shm takes the pool's size and the row's in 32 bits: a picture is refused before any
    // arithmetic on its size could overflow, and before anything is allocated for it.
    if (width <= 0 || height <= 0 || width > MAX_DEVICE_SIDE || height > MAX_DEVICE_SIDE)
        throw EPlatformError("Cannot allocate the window's picture of " + std::to_string(width) + " x "
                             + std::to_string(height) + " pixels: no side may be more than "
                             + std::to_string(MAX_DEVICE_SIDE) + " pixels.");
    const int pitch = width * 4;
    FSize = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
    const auto fail = [&](const char* step) {
        // Saved first, as building the message may change errno.
        const int error = errno;
        return EPlatformError("Cannot allocate the window's picture of " + std::to_string(width) + " x "
                              + std::to_string(height) + " pixels (" + std::to_string(FSize / 1024)
                              + " KiB of shared memory): " + step + ": " + std::strerror(error));
    };
    // The largest picture let through above takes 16384 * 4 * 16384 = 1073741824 bytes, which
    // fits; a larger MAX_DEVICE_SIDE could make this check matter.
    if (FSize > static_cast<std::size_t>(INT32_MAX)) {
        errno = EFBIG;
        throw fail("wl_shm_create_pool");
    }
    const int fd = memfd_create("tarrowby-window", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        throw fail("memfd_create");
    // Closes the descriptor on success as well as on a throw: the mapping and the pool keep the
    // memory alive without it.
    struct TClose {
        int Fd;
        ~TClose() { close(Fd); }
    } closeFd{fd};
    // The pages are reserved now, so that a full memory file system is an error here rather than
    // a SIGBUS when the picture is drawn.
    if (const int error = posix_fallocate(fd, 0, static_cast<off_t>(FSize)); error != 0) {
        // posix_fallocate returns its error instead of setting errno, where fail looks for it.
        errno = error;
        throw fail("posix_fallocate");
    }
    void* memory = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED)
        throw fail("mmap");
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(FSize));
    FBuffer = wl_shm_pool_create_buffer(pool, 0, width, height, pitch,
                                        withAlpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory in use, so the pool can go at once.
    wl_shm_pool_destroy(pool);
    if (FBuffer == nullptr) {
        // A constructor that throws runs no destructor, so the mapping is undone by hand.
        munmap(memory, FSize);
        throw fail("wl_shm_pool_create_buffer");
    }
    wl_buffer_add_listener(FBuffer, &BufferListener, this);
    FPixels = {static_cast<std::uint32_t*>(memory), width, height, pitch};
}

TShmBuffer::~TShmBuffer()
{
    // With the buffer destroyed, no release event can reach this object any more.
    wl_buffer_destroy(FBuffer);
    munmap(FPixels.Pixels, FSize);
}

} // namespace Fw
