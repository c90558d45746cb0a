// The toolkits' own ways to fill a 640 x 480 bitmap 100 times, in the shape of bench_fill's
// cases: each timed back to back with the same reference loop that bench_fill times our fills
// against (see ../Interleaved.h), so that report.py can set ours against each of them through
// that common reference, every ratio taken within one repetition of one program.
//
// PeerStores: plain stores through each toolkit's pixel memory (Qt's scanLine, SDL's locked
// surface, a Cairo image surface, a GdkPixbuf) and the bulk fills (QImage::fill, pixman_fill,
// SDL_FillRect), against 30,720,000 plain stores in rows over a raw buffer.
// PeerSetPixel: one call per pixel (QImage::setPixel, and the out-of-line put-pixel helpers that
// SDL and Cairo programs write for want of a setter), against 30,720,000 out-of-line calls that
// each store one pixel (x, y) given the pitch.

#include "Interleaved.h"
#include "PeerLoops.h"
#include "ReferenceLoops.h"

#include <QImage>

#include <SDL.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using Peer::BMP_HEIGHT;
using Peer::BMP_WIDTH;
using Peer::FILL_COLOR;
using Peer::PASSES;

constexpr std::size_t PIXELS = static_cast<std::size_t>(BMP_WIDTH) * BMP_HEIGHT;
constexpr std::int64_t ITEMS = static_cast<std::int64_t>(PASSES) * PIXELS;
constexpr std::int32_t RAW_PITCH = BMP_WIDTH * 4;

struct TSurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TCairoDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct TUnref {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};

// One bitmap of each toolkit, 640 x 480 with 32-bit pixels and an alpha channel, each made
// as the toolkit makes it and touched once.
struct TBitmaps {
    QImage Qt{BMP_WIDTH, BMP_HEIGHT, QImage::Format_ARGB32_Premultiplied};
    std::unique_ptr<SDL_Surface, TSurfaceFree> Sdl{
        SDL_CreateRGBSurfaceWithFormat(0, BMP_WIDTH, BMP_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888)};
    std::unique_ptr<cairo_surface_t, TCairoDestroy> Cairo{
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, BMP_WIDTH, BMP_HEIGHT)};
    std::unique_ptr<GdkPixbuf, TUnref> Pixbuf{gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, BMP_WIDTH, BMP_HEIGHT)};

    [[nodiscard]] bool Made() const
    {
        return !Qt.isNull() && Sdl && cairo_surface_status(Cairo.get()) == CAIRO_STATUS_SUCCESS && Pixbuf;
    }
    void Touch()
    {
        Qt.fill(0);
        SDL_FillRect(Sdl.get(), nullptr, 0);
        Peer::PixmanFill(Cairo.get());
        gdk_pixbuf_fill(Pixbuf.get(), 0);
    }
};

// Makes and touches every toolkit's bitmap; false, with the benchmark skipped, if one fails.
bool Prepare(benchmark::State& state, TBitmaps& b)
{
    if (!b.Made()) {
        state.SkipWithError("a toolkit could not make its bitmap");
        return false;
    }
    b.Touch();
    return true;
}

void PeerStores(benchmark::State& state)
{
    TBitmaps b;
    if (!Prepare(state, b))
        return;
    const auto buffer = Bench::RawBuffer(PIXELS);
    Bench::Interleaved(state, {
        {"", [&] { Bench::StoreRows(buffer.get(), BMP_WIDTH, BMP_HEIGHT, RAW_PITCH, FILL_COLOR, PASSES); }},
        {"qimage_scanline_s", [&] { Peer::QImageStores(b.Qt); }},
        {"sdl_lock_s", [&] { Peer::SdlLockStores(b.Sdl.get()); }},
        {"cairo_s", [&] { Peer::CairoStores(b.Cairo.get()); }},
        {"pixbuf_s", [&] { Peer::PixbufStores(b.Pixbuf.get()); }},
        {"qimage_fill_s", [&] { Peer::QImageFill(b.Qt); }},
        {"pixman_fill_s", [&] { Peer::PixmanFill(b.Cairo.get()); }},
        {"sdl_fillrect_s", [&] { Peer::SdlFillRect(b.Sdl.get()); }},
    }, ITEMS);
}

void PeerSetPixel(benchmark::State& state)
{
    TBitmaps b;
    if (!Prepare(state, b))
        return;
    const auto buffer = Bench::RawBuffer(PIXELS);
    Bench::Interleaved(state, {
        {"", [&] { Bench::CallPerPixel(buffer.get(), RAW_PITCH, BMP_WIDTH, BMP_HEIGHT, FILL_COLOR, PASSES); }},
        {"qimage_setpixel_s", [&] { Peer::QImageSetPixels(b.Qt); }},
        {"sdl_putpixel_s", [&] { Peer::SdlPutPixels(b.Sdl.get()); }},
        {"cairo_putpixel_s", [&] { Peer::CairoPutPixels(b.Cairo.get()); }},
    }, ITEMS);
}

// One iteration per entry, so that each entry goes first once.
BENCHMARK(PeerStores)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PeerSetPixel)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
