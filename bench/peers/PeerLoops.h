#pragma once

// The toolkits' own ways of filling a bitmap with FILL_COLOR, PASSES times over: what a Qt 6,
// SDL2, Cairo or GdkPixbuf program does where Tarrowby runs its direct fill and its SetPixel fill.
// They are built with the code-generation flags of Tarrowby's timed loops (CMakeLists.txt), so
// that every per-pixel loop stays one plain store or one real call per pixel, as ours does;
// check_peer_loops.py reads the built code to make sure. The peer programs run them on a click
// and bench_peers times them.

#include "PeerWindow.h"

#include <cstdint>

class QImage;
struct SDL_Surface;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;

namespace Peer {

// GdkPixbuf keeps unpremultiplied R, G, B, A bytes: FILL_COLOR as such a pixel, read as one
// little-endian word.
constexpr std::uint32_t PIXBUF_FILL_COLOR = 0x800000FF;

// Qt 6, on a QImage of Format_ARGB32_Premultiplied: stores through scanLine(y) row by row; one
// QImage::setPixel call per pixel; QImage::fill, the bulk fill.
void QImageStores(QImage& image);
void QImageSetPixels(QImage& image);
void QImageFill(QImage& image);

// SDL2, on a 32-bit surface: SDL_LockSurface, stores through its pixels and pitch,
// SDL_UnlockSurface, each pass; one call of an out-of-line PutPixel per pixel (SDL has no pixel
// setter of its own; its documentation shows this helper) inside one lock; SDL_FillRect, the bulk
// fill.
void SdlLockStores(SDL_Surface* surface);
void SdlPutPixels(SDL_Surface* surface);
void SdlFillRect(SDL_Surface* surface);

// Cairo, on an ARGB32 image surface: cairo_surface_flush, stores through its data and stride,
// cairo_surface_mark_dirty, each pass; one call of an out-of-line PutPixel per pixel between one
// flush and one mark_dirty (Cairo has no pixel setter); pixman_fill on the surface's data, the
// bulk fill under Cairo.
void CairoStores(cairo_surface_t* surface);
void CairoPutPixels(cairo_surface_t* surface);
void PixmanFill(cairo_surface_t* surface);

// GdkPixbuf with an alpha channel: stores of PIXBUF_FILL_COLOR through its pixels and rowstride.
void PixbufStores(GdkPixbuf* pixbuf);

} // namespace Peer
