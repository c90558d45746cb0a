/*
 * Turns a colour into a pixel word by moving its bytes: 0x80112233 stays as it is for pfA8R8G8B8
 * and becomes 0x80332211 for pfA8B8G8R8.
 */
#include "gfx/PixelFormat.h"

#include "core/Exceptions.h"

namespace Fw {

std::uint32_t AlphaColorToPixel(TAlphaColor color, TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::pfA8R8G8B8:
        return color;
    case TPixelFormat::pfA8B8G8R8:
        return (color & 0xFF00FF00u) | ((color >> 16) & 0xFFu) | ((color & 0xFFu) << 16);
    case TPixelFormat::pfUnknown:
        break;
    }
    throw EBitmapError("Cannot store a colour in an unknown pixel format");
}

} // namespace Fw
