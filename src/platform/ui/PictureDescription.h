#pragma once

// What a picture shows, in words, for the people who cannot see it: its size and, where it is all
// one colour, that colour as the screen shows it.

#include "gfx/Bitmap.h"

#include <string>

namespace Fw {

// "Picture, 640 by 480 pixels: half-transparent red", "...: empty" (every pixel transparent), or
// "...: of many colours". Reads every pixel at the most; raises EBitmapError if the bitmap's
// storage cannot be had.
[[nodiscard]] std::string DescribePicture(const TBitmap& bitmap);

} // namespace Fw
