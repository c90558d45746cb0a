/*
 * Draws the pointer's arrow from a character grid into a shared-memory buffer and sets it as the
 * pointer's image on a surface of its own. The buffer is drawn again only when the scale changes,
 * while the surface is made at the first Show and kept until destruction.
 */
#include "backends/wayland/Cursor.h"

#include "backends/wayland/ShmBuffer.h"

#include <wayland-client.h>

#include <cstring>
#include <iterator>

namespace Fw {

namespace {

// The pointer's arrow, one character a pixel: X its outline, . its inside; its hot spot is the tip.
constexpr const char* ARROW[] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ", "X....X      ",
    "X.....X     ", "X......X    ", "X.......X   ", "X........X  ", "X.........X ", "X......XXXXX",
    "X...X..X    ", "X..XX..X    ", "X.X  X..X   ", "XX   X..X   ", "X     X..X  ", "      X..X  ",
    "       XX   ",
};

} // namespace

TArrowCursor::TArrowCursor(wl_compositor* compositor, wl_shm* shm) : FCompositor(compositor), FShm(shm) {}

TArrowCursor::~TArrowCursor()
{
    if (FSurface != nullptr)
        wl_surface_destroy(FSurface);
}

void TArrowCursor::Show(wl_pointer* pointer, std::uint32_t serial, int scale)
{
    if (!FBuffer || FScale != scale) {
        const int rows = static_cast<int>(std::size(ARROW));
        const int columns = static_cast<int>(std::strlen(ARROW[0]));
        FBuffer = std::make_unique<TShmBuffer>(FShm, columns * scale, rows * scale, true);
        const TBorrowedPixels& pixels = FBuffer->Pixels();
        for (int y = 0; y < pixels.Height; ++y) {
            // Pitch counts bytes, so the row is found through a char pointer.
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(pixels.Pixels) + y * pixels.Pitch);
            for (int x = 0; x < pixels.Width; ++x) {
                // Each character fills a square of scale x scale pixels: at scale 2, x = 2 and x =
                // 3 both read column 1.
                const char cell = ARROW[y / scale][x / scale];
                row[x] = cell == 'X' ? 0xFF000000u : cell == '.' ? 0xFFFFFFFFu : 0u;
            }
        }
        FScale = scale;
    }
    if (FSurface == nullptr)
        FSurface = wl_compositor_create_surface(FCompositor);
    // The 12 x 19 grid at scale 2 is a 24 x 38 buffer, shown at 12 x 19 logical pixels.
    wl_surface_set_buffer_scale(FSurface, scale);
    wl_surface_attach(FSurface, FBuffer->Handle(), 0, 0);
    wl_surface_damage_buffer(FSurface, 0, 0, FBuffer->Width(), FBuffer->Height());
    wl_surface_commit(FSurface);
    wl_pointer_set_cursor(pointer, serial, FSurface, 0, 0);
}

} // namespace Fw
