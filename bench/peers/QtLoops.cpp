/*
 * Three ways to fill a QImage with FILL_COLOR, PASSES times each: word stores through scanLine,
 * one setPixel call per pixel, and Qt's own fill.
 */
#include "PeerLoops.h"

#include <QImage>

namespace Peer {

[[gnu::noinline]] void QImageStores(QImage& image)
{
    const int height = image.height();
    const int width = image.width();
    for (int n = 0; n < PASSES; ++n)
        for (int y = 0; y < height; ++y) {
            // The non-const scanLine first detaches an image that shares its pixels, so the stores
            // reach this one alone.
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] = FILL_COLOR;
        }
}

[[gnu::noinline]] void QImageSetPixels(QImage& image)
{
    const int height = image.height();
    const int width = image.width();
    for (int n = 0; n < PASSES; ++n)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, FILL_COLOR);
}

[[gnu::noinline]] void QImageFill(QImage& image)
{
    for (int n = 0; n < PASSES; ++n)
        image.fill(FILL_COLOR);
}

} // namespace Peer
