#pragma once

// What the X11 half reads from the X server's settings, as plain functions: the scale that the
// user set (Xft.dpi in the RESOURCE_MANAGER string, Xft/DPI in an XSETTINGS daemon's blob), and
// the framework's input from X's key and button codes.

#include "seam/Input.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Fw {

// The scales that a screen plausibly has.
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 5;

// The Xft.dpi resource in `resources`, the X server's resource string (RESOURCE_MANAGER, lines of
// "name:\tvalue"): 0 where it has no Xft.dpi, NaN where its value is not a number.
[[nodiscard]] double XftDpiOf(std::string_view resources);

// The Xft/DPI setting in `blob`, an XSETTINGS manager's _XSETTINGS_SETTINGS property (either byte
// order): the dots per inch, 0 where the blob has no such integer setting or is malformed (a
// length runs past its end). The setting is stored as 1024 times the DPI.
[[nodiscard]] double XSettingsDpiOf(std::string_view blob);

// Device pixels per device-independent pixel for an Xft.dpi of `dpi` (as XftDpiOf gives it):
// dpi / 96 for a scale from MIN_SCALE to MAX_SCALE, 1 where it is unset. Anything else is a typing
// error rather than a screen: 1, and `warning` says why (it is left empty otherwise).
[[nodiscard]] float ScaleForXftDpi(double dpi, std::string& warning);

// The framework's modifier keys in an X modifier mask (Shift 1, Control 4, Mod1 Alt 8, Mod4 the
// logo key 64).
[[nodiscard]] TShiftState ShiftFromX(std::uint32_t mask);

// Converts `height` rows of `width` X8R8G8B8 pixels (rows `srcPitch` bytes apart) into a
// TrueColor screen's image format: channels scaled to the masks, `bitsPerPixel` 16 or 32, in the
// server's byte order; rows `dstStride` bytes apart.
void PackPixels(const std::uint32_t* src, int srcPitch, int width, int height, std::uint32_t redMask,
                std::uint32_t greenMask, std::uint32_t blueMask, int bitsPerPixel, bool msbFirst, std::uint8_t* dst,
                int dstStride);

} // namespace Fw
