/*
 * Backs the slot numbers of TBufferSlots with real shared-memory buffers, whose release callbacks
 * free their slots again.
 */
#include "backends/wayland/BufferPool.h"

#include "backends/wayland/ShmBuffer.h"

#include <algorithm>

namespace Fw {

TBufferPool::TBufferPool(wl_shm* shm) : FShm(shm) {}

TBufferPool::~TBufferPool() = default;

TShmBuffer* TBufferPool::Take(int width, int height)
{
    const TBufferSlots::TTake take = FSlots.Take(width, height);
    if (take.Slot < 0)
        return nullptr;
    const auto slot = static_cast<std::size_t>(take.Slot);
    if (FBuffers.size() <= slot)
        FBuffers.resize(slot + 1);
    // A free slot of the right size can still be empty, if making its buffer raised an error last
    // time.
    if (take.Make || !FBuffers[slot]) {
        // The old buffer goes first, so that the two never exist together.
        FBuffers[slot].reset();
        FBuffers[slot] = std::make_unique<TShmBuffer>(FShm, width, height, false,
                                                      [this, slot = take.Slot] { FSlots.Released(slot); });
    }
    return FBuffers[slot].get();
}

void TBufferPool::Attached(const TShmBuffer* buffer)
{
    const auto it = std::find_if(FBuffers.begin(), FBuffers.end(), [&](const auto& own) { return own.get() == buffer; });
    if (it != FBuffers.end())
        FSlots.Attached(static_cast<int>(it - FBuffers.begin()));
}

} // namespace Fw
