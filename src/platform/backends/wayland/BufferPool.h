#pragma once

#include "backends/wayland/BufferSlots.h"

#include <memory>
#include <vector>

struct wl_shm;

namespace Fw {

class TShmBuffer;

// A window's pictures in shared memory: at most TBufferSlots::MAX buffers, each busy from the
// commit that attaches it until the compositor releases it (TBufferSlots keeps which).
class TBufferPool {
public:
    explicit TBufferPool(wl_shm* shm);
    ~TBufferPool();
    TBufferPool(const TBufferPool&) = delete;
    TBufferPool& operator=(const TBufferPool&) = delete;

    // A buffer of `width` x `height` pixels that the compositor does not hold, or nullptr while
    // it holds every one. Raises EPlatformError if a buffer cannot be made.
    [[nodiscard]] TShmBuffer* Take(int width, int height);
    // `buffer`, taken from this pool, is attached and committed: the compositor's now.
    void Attached(const TShmBuffer* buffer);

private:
    wl_shm* FShm;
    TBufferSlots FSlots;
    std::vector<std::unique_ptr<TShmBuffer>> FBuffers;  // by slot
};

} // namespace Fw
