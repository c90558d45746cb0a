/*
 * Fills a Cairo image surface by stores in the loop, by one call per pixel, or by pixman. Each way
 * flushes, takes pointer, stride and size from the surface, writes, and then marks it dirty.
 * CairoStores and PixmanFill go through that sequence in every pass, CairoPutPixels once around
 * all passes.
 */
#include "PeerLoops.h"

#include <cairo.h>
#include <pixman.h>

#include <cstddef>

namespace Peer {

namespace {

// Stores `pixel` at (x, y) of rows `stride` bytes apart. It is kept out of the callers' sight
// (noipa), as it would be in a helper file of its own.
[[gnu::noipa]] void PutPixel(unsigned char* data, int stride, int x, int y, std::uint32_t pixel)
{
    reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x] = pixel;
}

} // namespace

[[gnu::noinline]] void CairoStores(cairo_surface_t* surface)
{
    for (int n = 0; n < PASSES; ++n) {
        // Completes any pending Cairo drawing before the pixels are touched directly.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const int height = cairo_image_surface_get_height(surface);
        const int width = cairo_image_surface_get_width(surface);
        for (int y = 0; y < height; ++y) {
            // Rows are stepped by the stride in bytes, since Cairo chooses it and may pad a row.
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x)
                row[x] = FILL_COLOR;
        }
        cairo_surface_mark_dirty(surface);
    }
}

[[gnu::noinline]] void CairoPutPixels(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int width = cairo_image_surface_get_width(surface);
    for (int n = 0; n < PASSES; ++n)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                PutPixel(data, stride, x, y, FILL_COLOR);
    // Cairo cannot see direct stores; this makes it drop anything it cached from the old pixels.
    cairo_surface_mark_dirty(surface);
}

[[gnu::noinline]] void PixmanFill(cairo_surface_t* surface)
{
    for (int n = 0; n < PASSES; ++n) {
        cairo_surface_flush(surface);
        auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
        // pixman_fill wants its stride in 32-bit words, so 2560 bytes become 640.
        const int words = cairo_image_surface_get_stride(surface) / 4;
        pixman_fill(data, words, 32, 0, 0, cairo_image_surface_get_width(surface),
                    cairo_image_surface_get_height(surface), FILL_COLOR);
        cairo_surface_mark_dirty(surface);
    }
}

} // namespace Peer
