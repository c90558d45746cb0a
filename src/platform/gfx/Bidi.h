#pragma once

// The reading direction of the characters of a paragraph, for the renderers' text layout.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fw {

// The bidirectional embedding level of each of the `count` characters of one paragraph whose base
// direction is left to right (the framework's): 0 for left-to-right text, 1 for right-to-left
// text (Hebrew, Arabic, ...), 2 for numbers inside right-to-left text, which read left to right
// again. A simplified Unicode Bidirectional Algorithm (UAX #9): character classes from the blocks
// of the scripts, combining marks take the class of what they follow, a single separator between
// digits joins them (W4), digits after left-to-right text are left to right (W7), neutrals between
// two runs of one direction take it and all others the base direction (N1, N2); no explicit
// embeddings, overrides or isolates, and no mirrored brackets. Fills `levels` and returns true if
// some character reads right to left; returns false, leaving `levels` empty, if all are level 0
// (the common case, found without allocating).
bool ResolveBidiLevels(const char32_t* chars, std::size_t count, std::vector<std::uint8_t>& levels);

// Whether a character of `level` reads right to left.
[[nodiscard]] constexpr bool IsRightToLeft(std::uint8_t level) { return (level & 1) != 0; }

} // namespace Fw
