#include "ui/PictureDescription.h"

#include "core/SysUtils.h"

#include <algorithm>
#include <cstdint>

namespace Fw {

namespace {

// The name of an opaque colour (straight, 0xRRGGBB), its nearest among a few plain ones; else its
// hexadecimal value.
std::string ColourName(std::uint32_t rgb)
{
    struct TNamed {
        std::uint32_t Rgb;
        const char* Name;
    };
    static constexpr TNamed NAMES[] = {
        {0x000000, "black"},  {0xFFFFFF, "white"},   {0x808080, "grey"},   {0xFF0000, "red"},
        {0x00FF00, "green"},  {0x0000FF, "blue"},    {0xFFFF00, "yellow"}, {0x00FFFF, "cyan"},
        {0xFF00FF, "magenta"}, {0xFF8000, "orange"}, {0x800080, "purple"}, {0x800000, "dark red"},
    };
    const auto channel = [](std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); };
    for (const TNamed& named : NAMES) {
        int distance = 0;
        for (const int shift : {16, 8, 0})
            distance = std::max(distance, std::abs(channel(rgb, shift) - channel(named.Rgb, shift)));
        if (distance <= 24)
            return named.Name;
    }
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string hex = "#";
    for (int shift = 20; shift >= 0; shift -= 4)
        hex += HEX[(rgb >> shift) & 0xF];
    return hex;
}

// A stored word as the screen shows it: a channel above the alpha counts as equal to it (as every
// canvas draws it), then undone from premultiplied to straight colour.
std::string ColourOfWord(std::uint32_t word)
{
    const std::uint32_t alpha = word >> 24;
    if (alpha == 0)
        return "empty";
    std::uint32_t rgb = 0;
    for (const int shift : {16, 8, 0})
        rgb |= (std::min((word >> shift) & 0xFF, alpha) * 255 + alpha / 2) / alpha << shift;
    const std::string name = ColourName(rgb);
    if (alpha == 255)
        return name;
    if (alpha >= 0x70 && alpha <= 0x90)
        return "half-transparent " + name;
    return name + " at " + IntToStr((alpha * 100 + 127) / 255) + " % opacity";
}

} // namespace

std::string DescribePicture(const TBitmap& bitmap)
{
    std::string text = "Picture, " + IntToStr(bitmap.Width()) + " by " + IntToStr(bitmap.Height()) + " pixels";
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return text;
    const std::uint32_t* pixels = bitmap.Pixels();
    const std::size_t count = static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height());
    const bool uniform = std::all_of(pixels, pixels + count, [first = pixels[0]](std::uint32_t p) { return p == first; });
    return text + ": " + (uniform ? ColourOfWord(pixels[0]) : "of many colours");
}

} // namespace Fw
