/*
 * Fills a GdkPixbuf with PIXBUF_FILL_COLOR, PASSES times over, by one plain 32-bit store per
 * pixel.
 */
#include "PeerLoops.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>

namespace Peer {

[[gnu::noinline]] void PixbufStores(GdkPixbuf* pixbuf)
{
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int n = 0; n < PASSES; ++n) {
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        for (int y = 0; y < height; ++y) {
            // The rowstride counts bytes, so the row is found on the byte pointer before the cast
            // to words.
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x)
                row[x] = PIXBUF_FILL_COLOR;
        }
    }
}

} // namespace Peer
