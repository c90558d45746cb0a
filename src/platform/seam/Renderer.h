#pragma once

// The renderer half of the seam: what the canvas library of the running system (Cairo, or GDI)
// supplies to a platform half. It knows nothing of windows: a platform half paints through it
// into memory of the renderer's own or into pixels it lends (a window surface, a shared-memory
// buffer), and presents the result itself. It also measures text as its canvases draw it.

#include "gfx/RenderTarget.h"
#include "gfx/TextMetrics.h"

#include <cstdint>
#include <memory>

namespace Fw {

// Pixels that a platform half lends a render target: `Width` x `Height` X8R8G8B8 words, rows
// `Pitch` bytes apart (a multiple of 4), top row first. The memory stays the lender's.
struct TBorrowedPixels {
    std::uint32_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    int Pitch = 0;
};

// A renderer. The targets it makes keep nothing of it: they may outlive it. As an ITextMeasurer it
// reports where the text that its canvases draw stands.
class IRenderer : public ITextMeasurer {
public:
    // The renderer's own start-up step (its fonts), made before the first window takes its
    // memory, so that a start short of memory or of fonts ends with a message rather than with
    // text that silently fails to draw. Raises EPlatformError; later calls return at once.
    virtual void Start() = 0;
    // A render target of `width` x `height` device pixels in memory of its own, whose canvas takes
    // device-independent coordinates and draws them `scale` times larger. Raises EPlatformError if
    // the drawing surface cannot be made or the scale is not above zero.
    [[nodiscard]] virtual std::unique_ptr<TRenderTarget> CreateRenderTarget(int width, int height,
                                                                            float scale = 1) = 0;
    // A render target that draws into `pixels`, which must outlive it; Pixels() finishes the
    // drawing there. Raises EPlatformError as above.
    [[nodiscard]] virtual std::unique_ptr<TRenderTarget> CreateRenderTarget(const TBorrowedPixels& pixels,
                                                                            float scale) = 0;
};

} // namespace Fw
