/*
 * Turns raw X server data into values the window code can use: a DPI from either of two settings
 * sources, a drawing scale from a DPI, pixels in the screen's own layout, and modifier flags. The
 * two DPI readers share the convention that 0 means unset, which the scale function maps to 1. The
 * functions keep no state between calls and make no X requests, so they depend only on their
 * arguments. Pixel conversion derives a shift and a maximum from each colour mask once, then
 * applies them to each pixel.
 */
#include "backends/x11/X11Settings.h"

#include "seam/Backend.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fw {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. A carriage
// return is dropped only at the end, where a CRLF line leaves it.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

double XftDpiOf(std::string_view resources)
{
    // The X resource manager's rules, as far as a client that reads one resource needs them: the
    // fully named entry wins over loose ones ("Xft*dpi", "*dpi"), and among equals the last.
    double exact = 0, loose = 0;
    bool haveExact = false, haveLoose = false;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        // Steps past the newline too. Without a newline the rest is consumed, which ends the loop.
        resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const bool isExact = name == "Xft.dpi";
        if (!isExact && name != "Xft*dpi" && name != "*dpi" && name != "*.dpi")
            continue;
        // strtod needs a terminating null, which a view into the middle of the resources lacks.
        const std::string value(Trim(line.substr(colon + 1)));
        char* stop = nullptr;
        double dpi = std::strtod(value.c_str(), &stop);
        // Only a value with no leading number becomes NaN; "96dpi" still reads as 96.
        if (stop == value.c_str())
            dpi = std::nan("");
        (isExact ? exact : loose) = dpi;
        (isExact ? haveExact : haveLoose) = true;
    }
    // A fully named entry wins even when its value is NaN, so a bad exact value is reported rather
    // than hidden by a loose one.
    return haveExact ? exact : haveLoose ? loose : 0;
}

double XSettingsDpiOf(std::string_view blob)
{
    // byte-order CARD8, 3 unused, serial CARD32, count CARD32, then settings: type CARD8, unused,
    // name length CARD16, name padded to 4, last-change serial CARD32, then the value (an integer:
    // INT32; a string: length CARD32 and the string padded to 4; a colour: 4 CARD16).
    if (blob.size() < 12)
        return 0;
    const bool msb = blob[0] != 0;
    std::size_t at = 0;
    // Once set it stays set, and later reads give 0 without moving, so a run of reads can be
    // checked once at its end.
    bool bad = false;
    auto read = [&](std::size_t size) -> std::uint32_t {
        // Compared by subtraction because `at` never passes the blob's size, whereas `at + size`
        // could overflow for a huge length.
        if (bad || size > blob.size() - at) {
            bad = true;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Bytes are taken most significant first in either order: 00 80 01 00 in a
            // little-endian blob gives 0x18000, which is 98304, or 96 DPI after division by 1024.
            const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(blob[at + (msb ? i : size - 1 - i)]));
            value = value << 8 | byte;
        }
        at += size;
        return value;
    };
    auto skip = [&](std::size_t size) {
        if (bad || size > blob.size() - at)
            bad = true;
        else
            at += size;
    };
    auto padded = [](std::size_t size) { return (size + 3) / 4 * 4; };
    skip(8);
    const std::uint32_t count = read(4);
    // A count larger than the blob can hold ends the loop at the first read past the end.
    for (std::uint32_t i = 0; i < count && !bad; ++i) {
        const std::uint32_t type = read(1);
        skip(1);
        const std::uint32_t nameLength = read(2);
        const std::size_t nameAt = at;
        skip(padded(nameLength));
        if (bad)
            break;
        // Cut only after the skip has shown that the name lies inside the blob; the padding is
        // left out, so "Xft/DPI" is 7 bytes of the 8 stored.
        const std::string_view name = blob.substr(nameAt, nameLength);
        skip(4);
        if (type == 0) {
            const auto value = static_cast<std::int32_t>(read(4));
            if (!bad && name == "Xft/DPI")
                return value / 1024.0;
        } else if (type == 1) {
            skip(padded(read(4)));
        } else if (type == 2) {
            skip(8);
        } else {
            // The length of an unknown type's value is not known, so the next setting cannot be
            // found.
            break;
        }
    }
    return 0;
}

float ScaleForXftDpi(double dpi, std::string& warning)
{
    warning.clear();
    if (dpi == 0)
        return 1;
    const double scale = dpi / DIP_DPI;
    // 144 DPI gives 1.5. NaN fails both comparisons and so falls through to the warnings, as do
    // negative and infinite values.
    if (scale >= MIN_SCALE && scale <= MAX_SCALE)
        return static_cast<float>(scale);
    if (std::isnan(dpi)) {
        warning = "Xft.dpi is not a number: drawing at scale 1.";
        return 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", dpi);
    warning = std::string("Xft.dpi is ") + text + ", not a screen's resolution ("
              + std::to_string(static_cast<int>(MIN_SCALE * DIP_DPI)) + " to "
              + std::to_string(static_cast<int>(MAX_SCALE * DIP_DPI)) + "): drawing at scale 1.";
    return 1;
}

namespace {

// A channel of 8 bits scaled into `mask`.
struct TChannel {
    int Shift = 0;
    std::uint32_t Max = 0;
    explicit TChannel(std::uint32_t mask)
    {
        // Testing for 0 first keeps an empty mask from looping forever; its channel then adds
        // nothing to the pixel.
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++Shift;
        }
        Max = mask;
    }
    // Adding 127 rounds to nearest: with a 5-bit mask, 128 becomes (128 * 31 + 127) / 255 = 16,
    // and 255 becomes 31. The division comes before the shift.
    [[nodiscard]] std::uint32_t Of(std::uint32_t value) const { return (value * Max + 127) / 255 << Shift; }
};

} // namespace

void PackPixels(const std::uint32_t* src, int srcPitch, int width, int height, std::uint32_t redMask,
                std::uint32_t greenMask, std::uint32_t blueMask, int bitsPerPixel, bool msbFirst, std::uint8_t* dst,
                int dstStride)
{
    const TChannel red(redMask), green(greenMask), blue(blueMask);
    const int bytes = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        // The pitch counts bytes, not pixels, so the row is found through a byte pointer.
        const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(src)
                                                                 + static_cast<std::ptrdiff_t>(y) * srcPitch);
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = 0; x < width; ++x, out += bytes) {
            const std::uint32_t p = row[x];
            // With 5-6-5 masks, 0xff8000 becomes 31 << 11 | 32 << 5 = 0xfc00, stored as FC 00 with
            // the most significant byte first, else as 00 FC.
            const std::uint32_t v = red.Of(p >> 16 & 0xff) | green.Of(p >> 8 & 0xff) | blue.Of(p & 0xff);
            for (int i = 0; i < bytes; ++i)
                out[i] = static_cast<std::uint8_t>(v >> (8 * (msbFirst ? bytes - 1 - i : i)));
        }
    }
}

// Other bits, such as Lock (2) and the pointer buttons, are dropped; a mask of 5 gives Shift and
// Ctrl.
TShiftState ShiftFromX(std::uint32_t mask)
{
    TShiftState shift = 0;
    if (mask & 1) shift |= ssShift;
    if (mask & 4) shift |= ssCtrl;
    if (mask & 8) shift |= ssAlt;
    if (mask & 64) shift |= ssMeta;
    return shift;
}


} // namespace Fw
