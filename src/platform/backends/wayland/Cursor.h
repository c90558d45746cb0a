#pragma once

#include <cstdint>
#include <memory>

struct wl_compositor;
struct wl_shm;
struct wl_surface;
struct wl_pointer;

namespace Fw {

class TShmBuffer;

// The pointer's image over the program's windows: an arrow of our own, drawn at the window's
// scale. Loading a cursor theme would take every cursor of it into memory (megabytes at scale 2)
// for the one arrow the window shows.
class TArrowCursor {
public:
    TArrowCursor(wl_compositor* compositor, wl_shm* shm);
    ~TArrowCursor();
    TArrowCursor(const TArrowCursor&) = delete;
    TArrowCursor& operator=(const TArrowCursor&) = delete;

    // Shows the arrow at integer `scale` as `pointer`'s image, for its enter event `serial`.
    void Show(wl_pointer* pointer, std::uint32_t serial, int scale);

private:
    wl_compositor* FCompositor;
    wl_shm* FShm;
    std::unique_ptr<TShmBuffer> FBuffer;
    wl_surface* FSurface = nullptr;
    int FScale = 0;
};

} // namespace Fw
