#pragma once

#include <cstdint>

// The calls of Fw::TBitmapData::SetPixel that the test program has made from other files than the
// accessor's own (CountingSetPixel.cpp).
extern std::uint64_t SetPixelCalls;
