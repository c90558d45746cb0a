#pragma once

#include <cstdint>

namespace Fw {

// A colour as one 32-bit word: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using TAlphaColor = std::uint32_t;

namespace TAlphaColors {
constexpr TAlphaColor Black = 0xFF000000;
constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Null = 0x00000000;
} // namespace TAlphaColors

constexpr std::uint8_t AlphaOf(TAlphaColor c) { return static_cast<std::uint8_t>(c >> 24); }
constexpr std::uint8_t RedOf(TAlphaColor c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t GreenOf(TAlphaColor c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t BlueOf(TAlphaColor c) { return static_cast<std::uint8_t>(c); }

struct TPointF {
    float X = 0;
    float Y = 0;
};

// A rectangle as left, top, right and bottom edges; right and bottom are exclusive.
struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    [[nodiscard]] constexpr float Width() const { return Right - Left; }
    [[nodiscard]] constexpr float Height() const { return Bottom - Top; }
    [[nodiscard]] constexpr bool Contains(TPointF p) const
    {
        return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
    }
    [[nodiscard]] constexpr TRectF Inflated(float dx, float dy) const
    {
        return {Left - dx, Top - dy, Right + dx, Bottom + dy};
    }
    friend constexpr bool operator==(const TRectF&, const TRectF&) = default;
};

} // namespace Fw
