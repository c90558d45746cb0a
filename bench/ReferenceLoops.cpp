/*
 * Writes one word over a whole buffer, pass after pass, either with the store in the loop itself
 * or through a call to StorePixel or StoreOneWord. Nothing checks bounds, so the caller's buffer
 * must cover every row at the given pitch, or count words. A pass count of zero stores nothing.
 */
#include "ReferenceLoops.h"

// Built with the same code-generation flags as the program's timed loops (see CMakeLists.txt),
// so that both sides of each ratio are plain scalar loops.

namespace Bench {

[[gnu::noinline]] void StoreRows(std::uint32_t* words, int width, int height, std::int32_t pitch, std::uint32_t word,
                                 int passes)
{
    for (int n = 0; n < passes; ++n)
        for (int y = 0; y < height; ++y) {
            // The pitch is in bytes but the index counts words: at a pitch of 2560, row 2 starts
            // at word 1280.
            const std::int32_t rowStart = y * (pitch / 4);
            for (int x = 0; x < width; ++x)
                words[rowStart + x] = word;
        }
}

[[gnu::noinline]] void StoreWords(std::uint32_t* words, std::size_t count, std::uint32_t word, int passes)
{
    for (int n = 0; n < passes; ++n)
        for (std::size_t i = 0; i < count; ++i)
            words[i] = word;
}

[[gnu::noinline]] void CallPerPixel(void* data, std::int32_t pitch, int width, int height, std::uint32_t word,
                                    int passes)
{
    for (int n = 0; n < passes; ++n)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                StorePixel(data, pitch, x, y, word);
}

[[gnu::noinline]] void CallPerWord(std::uint32_t* words, int width, int height, std::uint32_t word, int passes)
{
    for (int n = 0; n < passes; ++n)
        for (int y = 0; y < height; ++y) {
            // Rows are packed here, width words apart.
            std::uint32_t* row = words + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x)
                StoreOneWord(row, x, word);
        }
}

} // namespace Bench
