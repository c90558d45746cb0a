#pragma once

// The loops the two fills are measured against: what the machine does for the same number of
// plain stores, and of plain out-of-line calls, with no framework in between.

#include <cstddef>
#include <cstdint>

namespace Bench {

// Stores `word` into every word of a `width` x `height` block whose rows are `pitch` bytes
// apart, `passes` times over, in the loops of the direct fill: rows top to bottom, the
// start of each row computed once, then one plain 32-bit store per word, left to right. None is
// merged, vectorised or turned into a bulk fill.
void StoreRows(std::uint32_t* words, int width, int height, std::int32_t pitch, std::uint32_t word, int passes);

// The same stores as one flat run of `count` words per pass, with no rows at all.
void StoreWords(std::uint32_t* words, std::size_t count, std::uint32_t word, int passes);

// Calls StorePixel once for every pixel of a `width` x `height` block whose rows are `pitch`
// bytes apart, `passes` times over, rows top to bottom and pixels left to right.
void CallPerPixel(void* data, std::int32_t pitch, int width, int height, std::uint32_t word, int passes);

// The same number of calls to StoreOneWord, each handed the start of its row: the cheapest call
// there is that stores one word, with no addressing left to the callee.
void CallPerWord(std::uint32_t* words, int width, int height, std::uint32_t word, int passes);

// The callees, out of line in a translation unit of their own so that every call above is a
// real call. StorePixel stores `word` at pixel (x, y) of rows `pitch` bytes apart from `data`:
// the job of SetPixel as a plain function, with no record to read and no format to convert to.
// StoreOneWord stores it at row[x].
void StorePixel(void* data, std::int32_t pitch, int x, int y, std::uint32_t word);
void StoreOneWord(std::uint32_t* row, int x, std::uint32_t word);

} // namespace Bench
