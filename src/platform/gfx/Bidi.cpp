#include "gfx/Bidi.h"

namespace Fw {

namespace {

// The classes of UAX #9 that the simplified algorithm tells apart.
enum class TBidiClass : std::uint8_t {
    L,    // strong left to right
    R,    // strong right to left (R and AL)
    Num,  // a digit (EN and AN)
    Sep,  // a separator that may stand inside a number (ES and CS)
    Nsm,  // a combining mark
    N,    // neutral: spaces, punctuation, symbols, controls
};

struct TRange {
    char32_t First;
    char32_t Last;
    TBidiClass Class;
};

// Exceptions inside the right-to-left blocks U+0590 to U+08FF: combining marks, digits and
// punctuation; everything else there is a right-to-left letter.
constexpr TRange RTL_BLOCK_EXCEPTIONS[] = {
    {0x0591, 0x05BD, TBidiClass::Nsm}, {0x05BF, 0x05BF, TBidiClass::Nsm}, {0x05C1, 0x05C2, TBidiClass::Nsm},
    {0x05C4, 0x05C5, TBidiClass::Nsm}, {0x05C7, 0x05C7, TBidiClass::Nsm}, {0x0600, 0x0605, TBidiClass::Num},
    {0x0606, 0x060B, TBidiClass::N},   {0x060C, 0x060C, TBidiClass::Sep}, {0x060E, 0x060F, TBidiClass::N},
    {0x0610, 0x061A, TBidiClass::Nsm}, {0x064B, 0x065F, TBidiClass::Nsm}, {0x0660, 0x0669, TBidiClass::Num},
    {0x066A, 0x066A, TBidiClass::N},   {0x066B, 0x066C, TBidiClass::Num}, {0x0670, 0x0670, TBidiClass::Nsm},
    {0x06D6, 0x06DC, TBidiClass::Nsm}, {0x06DD, 0x06DD, TBidiClass::Num}, {0x06DE, 0x06DE, TBidiClass::N},
    {0x06DF, 0x06E4, TBidiClass::Nsm}, {0x06E7, 0x06E8, TBidiClass::Nsm}, {0x06E9, 0x06E9, TBidiClass::N},
    {0x06EA, 0x06ED, TBidiClass::Nsm}, {0x06F0, 0x06F9, TBidiClass::Num}, {0x0711, 0x0711, TBidiClass::Nsm},
    {0x0730, 0x074A, TBidiClass::Nsm}, {0x07A6, 0x07B0, TBidiClass::Nsm}, {0x07EB, 0x07F3, TBidiClass::Nsm},
    {0x07F6, 0x07F9, TBidiClass::N},   {0x07FD, 0x07FD, TBidiClass::Nsm}, {0x0816, 0x082D, TBidiClass::Nsm},
    {0x0859, 0x085B, TBidiClass::Nsm}, {0x0890, 0x0891, TBidiClass::Num}, {0x0898, 0x089F, TBidiClass::Nsm},
    {0x08CA, 0x08E1, TBidiClass::Nsm}, {0x08E2, 0x08E2, TBidiClass::Num}, {0x08E3, 0x08FF, TBidiClass::Nsm},
};

TBidiClass ClassOf(char32_t c)
{
    if (c < 0x80) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return TBidiClass::L;
        if (c >= '0' && c <= '9')
            return TBidiClass::Num;
        if (c == '+' || c == '-' || c == ',' || c == '.' || c == '/' || c == ':')
            return TBidiClass::Sep;
        return TBidiClass::N;
    }
    if (c < 0x0590) {
        if (c == 0xAA || c == 0xB5 || c == 0xBA)
            return TBidiClass::L;
        if (c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x02B9 && c <= 0x02FF) || c == 0x037E || c == 0x0387)
            return TBidiClass::N;
        if (c >= 0x0300 && c <= 0x036F)
            return TBidiClass::Nsm;
        if (c >= 0x0483 && c <= 0x0489)
            return TBidiClass::Nsm;
        return TBidiClass::L;
    }
    if (c <= 0x08FF) {
        for (const TRange& range : RTL_BLOCK_EXCEPTIONS)
            if (c >= range.First && c <= range.Last)
                return range.Class;
        return TBidiClass::R;
    }
    if (c < 0x2000)
        return (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ? TBidiClass::Nsm : TBidiClass::L;
    if (c < 0x2C00) {
        if (c == 0x200E)
            return TBidiClass::L;  // LEFT-TO-RIGHT MARK
        if (c == 0x200F)
            return TBidiClass::R;  // RIGHT-TO-LEFT MARK
        if (c >= 0x20D0 && c <= 0x20FF)
            return TBidiClass::Nsm;
        return TBidiClass::N;  // punctuation, super- and subscripts, currency, arrows, mathematics, shapes
    }
    if ((c >= 0x2E00 && c <= 0x2E7F) || (c >= 0x3000 && c <= 0x3004) || (c >= 0x3008 && c <= 0x3020))
        return TBidiClass::N;
    if (c < 0xFB1D)
        return (c >= 0xFE00 && c <= 0xFE0F) ? TBidiClass::Nsm : TBidiClass::L;
    if (c <= 0xFDFF) {
        if (c == 0xFB1E)
            return TBidiClass::Nsm;
        if (c == 0xFB29)
            return TBidiClass::Sep;
        if (c == 0xFD3E || c == 0xFD3F || c == 0xFDFD)
            return TBidiClass::N;
        return TBidiClass::R;  // Hebrew and Arabic presentation forms
    }
    if (c <= 0xFE6F)
        return (c >= 0xFE20 && c <= 0xFE2F) ? TBidiClass::Nsm : TBidiClass::N;
    if (c <= 0xFEFE)
        return TBidiClass::R;  // Arabic presentation forms B
    if (c < 0xFF21)
        return c >= 0xFF10 && c <= 0xFF19 ? TBidiClass::Num : TBidiClass::N;
    if (c >= 0xFFF0 && c <= 0xFFFF)
        return TBidiClass::N;  // specials, U+FFFD among them
    if ((c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF))
        return TBidiClass::R;  // historic right-to-left scripts, Adlam, Arabic mathematical letters
    if (c >= 0x1F000 && c <= 0x1FAFF)
        return TBidiClass::N;  // emoji and symbols
    return TBidiClass::L;
}

// Whether `c` may be right to left: a quick test that lets left-to-right text skip the algorithm.
constexpr bool MayBeRightToLeft(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0xFB1D && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF)
           || (c >= 0x1E800 && c <= 0x1EFFF);
}

} // namespace

bool ResolveBidiLevels(const char32_t* chars, std::size_t count, std::vector<std::uint8_t>& levels)
{
    levels.clear();
    bool any = false;
    for (std::size_t i = 0; i < count && !any; ++i)
        any = MayBeRightToLeft(chars[i]);
    if (!any)
        return false;

    std::vector<TBidiClass> classes(count);
    for (std::size_t i = 0; i < count; ++i) {
        classes[i] = ClassOf(chars[i]);
        // W1: a combining mark takes the class of what it follows (the base direction at the start).
        if (classes[i] == TBidiClass::Nsm)
            classes[i] = i > 0 ? classes[i - 1] : TBidiClass::L;
    }
    // W4: one separator between two digits belongs to the number.
    for (std::size_t i = 1; i + 1 < count; ++i)
        if (classes[i] == TBidiClass::Sep && classes[i - 1] == TBidiClass::Num && classes[i + 1] == TBidiClass::Num)
            classes[i] = TBidiClass::Num;

    // Strong directions: letters, and digits by the last letter before them (W2, W7). A number in
    // right-to-left text counts as right to left for the neutrals around it (N1).
    levels.assign(count, 0);
    std::vector<bool> strong(count, false);
    bool rtl = false;  // the last strong letter read right to left; the paragraph starts left to right
    for (std::size_t i = 0; i < count; ++i) {
        switch (classes[i]) {
        case TBidiClass::L: rtl = false; strong[i] = true; levels[i] = 0; break;
        case TBidiClass::R: rtl = true; strong[i] = true; levels[i] = 1; break;
        case TBidiClass::Num: strong[i] = true; levels[i] = rtl ? 2 : 0; break;
        default: break;
        }
    }
    // N1, N2: a run of neutrals between two strong characters of one direction takes it; any other
    // run, and those at the ends of the paragraph (next to its left-to-right start and end), takes
    // the base direction.
    bool found = false;
    for (std::size_t i = 0; i < count;) {
        if (strong[i]) {
            found = found || levels[i] != 0;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < count && !strong[end])
            ++end;
        const bool before = i > 0 && levels[i - 1] != 0;
        const bool after = end < count && levels[end] != 0;
        for (std::size_t j = i; j < end; ++j)
            levels[j] = before && after ? 1 : 0;
        i = end;
    }
    if (!found)
        levels.clear();
    return found;
}

} // namespace Fw
