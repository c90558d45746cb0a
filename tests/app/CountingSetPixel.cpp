// Counts the calls of Fw::TBitmapData::SetPixel in the test program. The linker sends every call
// made from another file here (--wrap, tests/app/CMakeLists.txt), and this passes it on to the
// accessor: the timed loops are built and called exactly as in the program.

#include "CountingSetPixel.h"

#include "gfx/BitmapData.h"

std::uint64_t SetPixelCalls = 0;

extern "C" {

// The accessor itself, and what stands for it, under the names the linker gives them; a member
// function takes its object first.
void __real__ZN2Fw11TBitmapData8SetPixelEiij(Fw::TBitmapData* data, int x, int y, Fw::TAlphaColor color);

void __wrap__ZN2Fw11TBitmapData8SetPixelEiij(Fw::TBitmapData* data, int x, int y, Fw::TAlphaColor color)
{
    ++SetPixelCalls;
    __real__ZN2Fw11TBitmapData8SetPixelEiij(data, x, y, color);
}

} // extern "C"
