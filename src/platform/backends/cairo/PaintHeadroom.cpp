#include "backends/cairo/PaintHeadroom.h"

#include "core/Exceptions.h"

#include <sys/mman.h>

#include <cstddef>
#include <string>

namespace Fw {

namespace {

// The one-time mappings of a window's first paint (the work bitmap's storage, 1.2 MB; a font
// file, mostly under 1 MB), and room beyond them for what Cairo allocates while it draws.
constexpr std::size_t HEADROOM = std::size_t{4} << 20;

// Paints run on the UI thread alone.
struct {
    bool SetAside = false;
    void* Room = nullptr;  // while set aside and no lease lives
    int Leases = 0;
} State;

void* MapRoom()
{
    void* room = mmap(nullptr, HEADROOM, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return room == MAP_FAILED ? nullptr : room;
}

std::string Shortage()
{
    return "Too little memory is left to draw the window: " + std::to_string(HEADROOM >> 20)
           + " MiB of address space are needed beyond what the program holds";
}

} // namespace

void SetPaintHeadroomAside()
{
    if (State.SetAside)
        return;
    State.Room = MapRoom();
    if (State.Room == nullptr)
        throw EPlatformError(Shortage());
    State.SetAside = true;
}

TPaintLease::TPaintLease()
{
    if (!State.SetAside || State.Leases++ > 0)
        return;
    void* room = State.Room != nullptr ? State.Room : MapRoom();
    State.Room = nullptr;
    if (room == nullptr) {
        --State.Leases;
        throw EPlatformError(Shortage());
    }
    munmap(room, HEADROOM);
}

TPaintLease::~TPaintLease()
{
    if (State.SetAside && --State.Leases == 0)
        State.Room = MapRoom();
}

} // namespace Fw
