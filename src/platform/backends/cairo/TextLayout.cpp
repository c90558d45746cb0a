#include "backends/cairo/TextLayout.h"

#include "backends/cairo/Fonts.h"
#include "core/Utf8.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace Fw {

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// One font file as both halves need it: Cairo's face to draw with, HarfBuzz's font to shape with
// (at its design units; advances are scaled to the size by hand).
struct TFace {
    cairo_font_face_t* Cairo = nullptr;
    hb_font_t* Shaper = nullptr;
    FcPattern* Pattern = nullptr;
    double UnitsPerEm = 1000;
};

// The fonts for one family and weight, best first: fontconfig's sorted list, each font opened
// only when a character needs it.
class TFontSet {
public:
    TFontSet(const std::string& family, int weight)
    {
        if (!LoadFontConfiguration())
            return;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, weight);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FSorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FRequest = pattern;
        if (FSorted != nullptr)
            FFaces.resize(static_cast<std::size_t>(FSorted->nfont));
    }
    ~TFontSet()
    {
        for (auto& face : FFaces) {
            if (face.Shaper != nullptr)
                hb_font_destroy(face.Shaper);
            if (face.Cairo != nullptr)
                cairo_font_face_destroy(face.Cairo);
            if (face.Pattern != nullptr)
                FcPatternDestroy(face.Pattern);
        }
        if (FSorted != nullptr)
            FcFontSetDestroy(FSorted);
        if (FRequest != nullptr)
            FcPatternDestroy(FRequest);
    }
    TFontSet(const TFontSet&) = delete;
    TFontSet& operator=(const TFontSet&) = delete;

    // The first font that has `c`, else the first font there is; nullptr if none can be opened.
    const TFace* FaceFor(char32_t c)
    {
        for (std::size_t i = 0; i < FFaces.size(); ++i) {
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(FSorted->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch
                && FcCharSetHasChar(chars, c))
                if (const TFace* face = Open(i))
                    return face;
        }
        return Primary();
    }

private:
    const TFace* Primary()
    {
        for (std::size_t i = 0; i < FFaces.size(); ++i)
            if (const TFace* face = Open(i))
                return face;
        return nullptr;
    }

    const TFace* Open(std::size_t i)
    {
        TFace& face = FFaces[i];
        if (face.Cairo != nullptr)
            return &face;
        if (face.Pattern != nullptr)
            return nullptr;  // tried before and failed
        face.Pattern = FcFontRenderPrepare(nullptr, FRequest, FSorted->fonts[i]);
        FcChar8* file = nullptr;
        int index = 0;
        if (face.Pattern == nullptr || FcPatternGetString(face.Pattern, FC_FILE, 0, &file) != FcResultMatch)
            return nullptr;
        FcPatternGetInteger(face.Pattern, FC_INDEX, 0, &index);
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file));
        if (blob == nullptr)
            return nullptr;
        hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
        hb_blob_destroy(blob);
        const unsigned upem = hb_face_get_upem(hbFace);
        face.Shaper = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        face.UnitsPerEm = upem > 0 ? upem : 1000;
        hb_font_set_scale(face.Shaper, static_cast<int>(face.UnitsPerEm), static_cast<int>(face.UnitsPerEm));
        face.Cairo = cairo_ft_font_face_create_for_pattern(face.Pattern);
        if (cairo_font_face_status(face.Cairo) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face.Cairo);
            face.Cairo = nullptr;
            hb_font_destroy(face.Shaper);
            face.Shaper = nullptr;
            return nullptr;
        }
        return &face;
    }

    FcPattern* FRequest = nullptr;
    FcFontSet* FSorted = nullptr;
    std::vector<TFace> FFaces;
};

// The font sets asked for so far, for the life of the process: fonts are looked up once.
TFontSet& FontSetFor(const std::string& family, int weight)
{
    static std::map<std::tuple<std::string, int>, std::unique_ptr<TFontSet>> sets;
    auto& set = sets[{family, weight}];
    if (!set)
        set = std::make_unique<TFontSet>(family, weight);
    return *set;
}

// The next character of UTF-8 `text` from byte `i`, which moves past it; an invalid sequence
// gives U+FFFD and moves one byte on.
char32_t NextCharacter(std::string_view text, std::size_t& i)
{
    const TUtf8Char c = DecodeUtf8(text.substr(i));
    i += c.Length > 0 ? c.Length : 1;
    return c.Length > 0 ? c.Code : REPLACEMENT_CHARACTER;
}

// One shaped glyph of a paragraph, with where its character stands in the text.
struct TShapedGlyph {
    const TFace* Face;
    unsigned long Index;
    double Offset;   // from the glyph's own origin
    double Advance;
    bool AfterSpace; // the glyph is a space: a line may break after it
};

// Shapes a paragraph (no line breaks) in runs of one font each.
std::vector<TShapedGlyph> Shape(std::string_view text, TFontSet& fonts, double size)
{
    std::vector<TShapedGlyph> glyphs;
    std::vector<char32_t> characters;
    std::vector<const TFace*> faces;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCharacter(text, i);
        // Spaces and controls keep the font of what stands before them.
        const bool neutral = c == ' ' || c < 0x20;
        characters.push_back(c);
        faces.push_back(neutral && !faces.empty() ? faces.back() : fonts.FaceFor(c));
    }
    hb_buffer_t* buffer = hb_buffer_create();
    for (std::size_t start = 0; start < characters.size();) {
        std::size_t end = start + 1;
        while (end < characters.size() && faces[end] == faces[start])
            ++end;
        const TFace* face = faces[start];
        if (face != nullptr) {
            hb_buffer_reset(buffer);
            hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(characters.data()),
                                static_cast<int>(characters.size()), static_cast<unsigned>(start),
                                static_cast<int>(end - start));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(face->Shaper, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
            const double scale = size / face->UnitsPerEm;
            for (unsigned g = 0; g < count; ++g)
                glyphs.push_back({face, info[g].codepoint, position[g].x_offset * scale, position[g].x_advance * scale,
                                  characters[info[g].cluster] == ' '});
        }
        start = end;
    }
    hb_buffer_destroy(buffer);
    return glyphs;
}

// How far a font reaches above and below the baseline at one size.
struct TVerticalMetrics {
    double Ascent = 0;
    double Descent = 0;
};

// The vertical metrics of the fonts of one text at its size, as FreeType gives them through Cairo
// (the font's own ascent and descent, rounded as Cairo's default options round them), each font
// asked once.
class TMetricsOfFonts {
public:
    explicit TMetricsOfFonts(double size) : FSize(size) {}

    TVerticalMetrics Of(const TFace* face)
    {
        for (const auto& [known, metrics] : FKnown)
            if (known == face)
                return metrics;
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, FSize, FSize);
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face->Cairo, &size, &identity, options);
        cairo_font_extents_t extents{};
        cairo_scaled_font_extents(scaled, &extents);
        cairo_scaled_font_destroy(scaled);
        cairo_font_options_destroy(options);
        FKnown.emplace_back(face, TVerticalMetrics{extents.ascent, extents.descent});
        return FKnown.back().second;
    }

private:
    double FSize;
    std::vector<std::pair<const TFace*, TVerticalMetrics>> FKnown;
};

// Appends the glyphs [first, last) of a paragraph as one line, as high as the fonts that draw
// it reach; a line with no glyphs is as high as `blank`.
void AddLine(TTextBlock& block, const std::vector<TShapedGlyph>& glyphs, std::size_t first, std::size_t last,
             TMetricsOfFonts& metrics, const TFace* blank)
{
    TTextLine line;
    double x = 0;
    TVerticalMetrics reach;
    for (std::size_t g = first; g < last; ++g) {
        const TFace* face = glyphs[g].Face;
        if (line.Runs.empty() || line.Runs.back().Face != face->Cairo) {
            line.Runs.push_back({face->Cairo, {}});
            const TVerticalMetrics own = metrics.Of(face);
            reach = {std::max(reach.Ascent, own.Ascent), std::max(reach.Descent, own.Descent)};
        }
        line.Runs.back().Glyphs.push_back({glyphs[g].Index, x + glyphs[g].Offset});
        x += glyphs[g].Advance;
        if (!glyphs[g].AfterSpace)
            line.Width = x;
    }
    if (line.Runs.empty())
        reach = metrics.Of(blank);
    line.Ascent = reach.Ascent;
    line.Height = reach.Ascent + reach.Descent;
    block.Lines.push_back(std::move(line));
}

} // namespace

double TTextBlock::Width() const
{
    double width = 0;
    for (const auto& line : Lines)
        width = std::max(width, line.Width);
    return width;
}

double TTextBlock::Height() const
{
    double height = 0;
    for (const auto& line : Lines)
        height += line.Height;
    return height;
}

namespace {

TFontSet& FontSetOf(const TFontSpec& font)
{
    return FontSetFor(font.Family.empty() ? DEFAULT_FONT_FAMILY : font.Family,
                      font.Style == TFontStyle::Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
}

} // namespace

bool CanDrawText(const TFontSpec& font)
{
    return FontSetOf(font).FaceFor(' ') != nullptr;
}

TTextBlock LayOutText(std::string_view text, const TFontSpec& font, double wrapWidth)
{
    TFontSet& fonts = FontSetOf(font);
    TTextBlock block;
    // The first font of the set may be one that only a language needs (a CJK font first under a
    // Japanese locale) and lack the space; the font of the space stands for the text's own.
    const TFace* blank = fonts.FaceFor(' ');
    if (blank == nullptr)
        return block;
    block.Size = font.Size;
    TMetricsOfFonts metrics(font.Size);

    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t newline = std::min(text.find('\n', start), text.size());
        const std::vector<TShapedGlyph> glyphs = Shape(text.substr(start, newline - start), fonts, font.Size);
        // Greedy breaking: a line ends after its last space that keeps it within the width; a word
        // wider than the whole width stands on a line of its own.
        std::size_t first = 0;
        while (first < glyphs.size() || first == 0) {
            std::size_t last = glyphs.size();
            if (wrapWidth > 0) {
                double x = 0;
                std::size_t lastBreak = 0;
                for (std::size_t g = first; g < glyphs.size(); ++g) {
                    if (!glyphs[g].AfterSpace && x + glyphs[g].Advance > wrapWidth + 0.01 && lastBreak > first) {
                        last = lastBreak;
                        break;
                    }
                    x += glyphs[g].Advance;
                    if (glyphs[g].AfterSpace)
                        lastBreak = g + 1;
                }
            }
            AddLine(block, glyphs, first, last, metrics, blank);
            if (last >= glyphs.size())
                break;
            first = last;
        }
        start = newline + 1;
    }
    return block;
}

void DrawTextBlock(cairo_t* context, const TTextBlock& block, double left, double top, double width,
                   TTextAlign align)
{
    std::vector<cairo_glyph_t> glyphs;
    for (const auto& line : block.Lines) {
        const double baseline = top + line.Ascent;
        const double x = align == TTextAlign::Center   ? left + (width - line.Width) / 2
                         : align == TTextAlign::Trailing ? left + width - line.Width
                                                         : left;
        for (const auto& run : line.Runs) {
            glyphs.clear();
            for (const auto& glyph : run.Glyphs)
                glyphs.push_back({glyph.Index, x + glyph.X, baseline});
            cairo_set_font_face(context, run.Face);
            cairo_set_font_size(context, block.Size);
            cairo_show_glyphs(context, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        top += line.Height;
    }
}

} // namespace Fw
