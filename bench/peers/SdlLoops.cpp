#include "PeerLoops.h"

#include <SDL.h>

namespace Peer {

namespace {

// Stores `pixel` at (x, y) of a surface with 4 bytes per pixel. It is kept out of the callers'
// sight (noipa), as it would be in a helper file of its own.
[[gnu::noipa]] void PutPixel(SDL_Surface* surface, int x, int y, Uint32 pixel)
{
    auto* row = static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
    reinterpret_cast<Uint32*>(row)[x] = pixel;
}

} // namespace

[[gnu::noinline]] void SdlLockStores(SDL_Surface* surface)
{
    for (int n = 0; n < PASSES; ++n) {
        if (SDL_LockSurface(surface) != 0)
            return;
        auto* pixels = static_cast<Uint8*>(surface->pixels);
        const int height = surface->h;
        const int width = surface->w;
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<Uint32*>(pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch);
            for (int x = 0; x < width; ++x)
                row[x] = FILL_COLOR;
        }
        SDL_UnlockSurface(surface);
    }
}

[[gnu::noinline]] void SdlPutPixels(SDL_Surface* surface)
{
    if (SDL_LockSurface(surface) != 0)
        return;
    const int height = surface->h;
    const int width = surface->w;
    for (int n = 0; n < PASSES; ++n)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                PutPixel(surface, x, y, FILL_COLOR);
    SDL_UnlockSurface(surface);
}

[[gnu::noinline]] void SdlFillRect(SDL_Surface* surface)
{
    for (int n = 0; n < PASSES; ++n)
        SDL_FillRect(surface, nullptr, FILL_COLOR);
}

} // namespace Peer
