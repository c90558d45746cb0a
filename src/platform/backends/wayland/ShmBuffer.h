#pragma once

#include "seam/Renderer.h"

#include <cstddef>
#include <functional>

struct wl_shm;
struct wl_buffer;

namespace Fw {

// One picture in memory shared with the compositor: `width` x `height` X8R8G8B8 pixels, or
// premultiplied A8R8G8B8 ones `withAlpha` (a pointer's image). `released` is called whenever
// the compositor lets go of it (wl_buffer.release).
class TShmBuffer {
public:
    // Raises EPlatformError, with the size, if the memory cannot be had.
    TShmBuffer(wl_shm* shm, int width, int height, bool withAlpha = false, std::function<void()> released = {});
    ~TShmBuffer();
    TShmBuffer(const TShmBuffer&) = delete;
    TShmBuffer& operator=(const TShmBuffer&) = delete;

    [[nodiscard]] int Width() const { return FPixels.Width; }
    [[nodiscard]] int Height() const { return FPixels.Height; }
    [[nodiscard]] const TBorrowedPixels& Pixels() const { return FPixels; }
    [[nodiscard]] wl_buffer* Handle() const { return FBuffer; }
    // The compositor's release event: it has done with the picture.
    static void Release(void* data, wl_buffer* buffer);

private:
    TBorrowedPixels FPixels;
    std::size_t FSize = 0;
    wl_buffer* FBuffer = nullptr;
    std::function<void()> FReleased;
};

} // namespace Fw
