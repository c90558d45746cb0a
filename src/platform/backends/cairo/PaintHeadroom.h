#pragma once

// Room in the process's address space, kept back for painting. Cairo 1.16 crashes when an
// allocation fails while it turns a path into spans (its scan converter jumps to a jump buffer it
// has not set yet), so a paint must never be what finds the process's memory exhausted: under a
// limit on its address space, say. The renderer sets the room aside when it starts, before any
// window takes memory, and gives it up only while a render target lives: whatever a paint
// allocates then has that much room, whatever else took memory meanwhile. The room is address
// space alone, mapped without access, with no memory behind it.

namespace Fw {

// Sets the room aside, once per process; later calls return at once. Raises EPlatformError if the
// process has not that much address space left.
void SetPaintHeadroomAside();

// The room given up for as long as the lease lives (render targets hold one), and set aside again
// when the last lease goes, where it is free: where it is not, the next lease finds out.
class TPaintLease {
public:
    // Raises EPlatformError, so that nothing is drawn, if the room was set aside and cannot be
    // had now.
    TPaintLease();
    ~TPaintLease();
    TPaintLease(const TPaintLease&) = delete;
    TPaintLease& operator=(const TPaintLease&) = delete;
};

} // namespace Fw
