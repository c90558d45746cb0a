#include "backends/cairo/TextLayout.h"

#include "backends/cairo/Fonts.h"
#include "core/Utf8.h"
#include "gfx/Bidi.h"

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

// One glyph of a cluster, placed from the cluster's left edge on the baseline (Y down).
struct TClusterGlyph {
    const TFace* Face;
    unsigned long Index;
    double X;
    double Y;
};

// A text shaped into clusters: the clusters in logical order, and the glyphs of cluster c,
// in display order, at [GlyphStart[c], GlyphStart[c + 1]).
struct TShapedText {
    std::vector<TTextCluster> Clusters;
    std::vector<TClusterGlyph> Glyphs;
    std::vector<std::size_t> GlyphStart;
};

// Shapes the characters of text, paragraph by paragraph, in runs of one font and one direction,
// into clusters: HarfBuzz's clusters (its default level keeps them monotone and a base with its
// marks), each covering its characters up to the next cluster's first one. HarfBuzz gives the
// glyphs of a right-to-left run in display order, so its clusters come last to first.
class TShaper {
public:
    TShaper(TFontSet& fonts, double size, const TFace* blank)
        : FFonts(fonts), FSize(size), FBlank(blank), FMetrics(size), FBuffer(hb_buffer_create())
    {
    }
    ~TShaper() { hb_buffer_destroy(FBuffer); }
    TShaper(const TShaper&) = delete;
    TShaper& operator=(const TShaper&) = delete;

    TShapedText Shape(const std::u32string& characters)
    {
        TShapedText shaped;
        shaped.Clusters.reserve(characters.size());
        shaped.Glyphs.reserve(characters.size());
        shaped.GlyphStart.reserve(characters.size() + 1);
        for (std::size_t start = 0; start <= characters.size();) {
            std::size_t end = start;
            while (end < characters.size() && characters[end] != '\n')
                ++end;
            ShapeParagraph(characters, start, end, shaped);
            if (end == characters.size())
                break;
            shaped.GlyphStart.push_back(shaped.Glyphs.size());
            shaped.Clusters.push_back({static_cast<int>(end), 1, 0, 0, 0, 0, TClusterKind::LineFeed});
            start = end + 1;
        }
        shaped.GlyphStart.push_back(shaped.Glyphs.size());
        return shaped;
    }

    // The blank line's metrics: those of the font that draws a space.
    TVerticalMetrics Blank() { return FMetrics.Of(FBlank); }

private:
    void ShapeParagraph(const std::u32string& characters, std::size_t start, std::size_t end,
                        TShapedText& shaped)
    {
        const char32_t* paragraph = characters.data() + start;
        const std::size_t count = end - start;
        ResolveBidiLevels(paragraph, count, FLevels);
        FFaces.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const char32_t c = paragraph[i];
            // Spaces and controls keep the font of what stands before them.
            const bool neutral = c == ' ' || c < 0x20;
            FFaces.push_back(neutral && !FFaces.empty() ? FFaces.back() : FFonts.FaceFor(c));
        }
        for (std::size_t run = 0; run < count;) {
            const std::uint8_t level = FLevels.empty() ? 0 : FLevels[run];
            std::size_t runEnd = run + 1;
            while (runEnd < count && FFaces[runEnd] == FFaces[run] && (FLevels.empty() || FLevels[runEnd] == level))
                ++runEnd;
            ShapeRun(paragraph, count, run, runEnd, level, start, shaped);
            run = runEnd;
        }
    }

    void ShapeRun(const char32_t* paragraph, std::size_t count, std::size_t run, std::size_t runEnd,
                  std::uint8_t level, std::size_t offset, TShapedText& shaped)
    {
        const TFace* face = FFaces[run];
        const TVerticalMetrics metrics = face != nullptr ? FMetrics.Of(face) : TVerticalMetrics{};
        auto addCluster = [&](std::size_t first, std::size_t next, double advance) {
            shaped.GlyphStart.push_back(FGlyphsOfCluster);
            shaped.Clusters.push_back({static_cast<int>(offset + first), static_cast<int>(next - first), advance,
                                       static_cast<float>(metrics.Ascent), static_cast<float>(metrics.Descent), level,
                                       paragraph[first] == ' ' ? TClusterKind::Space : TClusterKind::Glyphs});
        };
        if (face == nullptr) {
            // No font at all: the characters stand, one cluster each, with no glyphs.
            for (std::size_t i = run; i < runEnd; ++i) {
                FGlyphsOfCluster = shaped.Glyphs.size();
                addCluster(i, i + 1, 0);
            }
            return;
        }
        hb_buffer_reset(FBuffer);
        hb_buffer_add_utf32(FBuffer, reinterpret_cast<const std::uint32_t*>(paragraph), static_cast<int>(count),
                            static_cast<unsigned>(run), static_cast<int>(runEnd - run));
        hb_buffer_set_direction(FBuffer, IsRightToLeft(level) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(FBuffer);
        hb_shape(face->Shaper, FBuffer, nullptr, 0);
        unsigned glyphCount = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(FBuffer, &glyphCount);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(FBuffer, &glyphCount);
        const double scale = FSize / face->UnitsPerEm;

        // The clusters in the buffer's (display) order, as runs of glyphs of one cluster value.
        FGroups.clear();
        for (unsigned g = 0; g < glyphCount; ++g)
            if (g == 0 || info[g].cluster != info[g - 1].cluster)
                FGroups.push_back({info[g].cluster, g, g + 1});
            else
                FGroups.back().End = g + 1;
        const bool rtl = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(FBuffer));
        if (rtl)
            std::reverse(FGroups.begin(), FGroups.end());
        for (std::size_t i = 0; i < FGroups.size(); ++i) {
            const TGroup& group = FGroups[i];
            const std::size_t next = i + 1 < FGroups.size() ? FGroups[i + 1].Cluster : runEnd;
            FGlyphsOfCluster = shaped.Glyphs.size();
            double pen = 0;
            for (unsigned g = group.Begin; g < group.End; ++g) {
                shaped.Glyphs.push_back({face, info[g].codepoint, pen + position[g].x_offset * scale,
                                         -position[g].y_offset * scale});
                pen += position[g].x_advance * scale;
            }
            addCluster(group.Cluster, std::max<std::size_t>(next, group.Cluster + 1), pen);
        }
    }

    struct TGroup {
        unsigned Cluster;
        unsigned Begin;
        unsigned End;
    };

    TFontSet& FFonts;
    double FSize;
    const TFace* FBlank;
    TMetricsOfFonts FMetrics;
    hb_buffer_t* FBuffer;
    std::vector<std::uint8_t> FLevels;
    std::vector<const TFace*> FFaces;
    std::vector<TGroup> FGroups;
    std::size_t FGlyphsOfCluster = 0;
};

TFontSet& FontSetOf(const TFontSpec& font)
{
    return FontSetFor(font.Family.empty() ? DEFAULT_FONT_FAMILY : font.Family,
                      font.Style == TFontStyle::Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
}

} // namespace

double TTextBlock::Width() const
{
    return Flow.Width();
}

double TTextBlock::Height() const
{
    return Flow.Height();
}

bool CanDrawText(const TFontSpec& font)
{
    return FontSetOf(font).FaceFor(' ') != nullptr;
}

TTextBlock LayOutText(std::string_view text, const TFontSpec& font, double wrapWidth)
{
    TFontSet& fonts = FontSetOf(font);
    TTextBlock block;
    block.Size = font.Size;
    // The first font of the set may be one that only a language needs (a CJK font first under a
    // Japanese locale) and lack the space; the font of the space stands for the text's own.
    const TFace* blank = fonts.FaceFor(' ');
    TShaper shaper(fonts, font.Size, blank);
    TShapedText shaped = shaper.Shape(Utf8Characters(text));
    const TVerticalMetrics blankMetrics = blank != nullptr ? shaper.Blank() : TVerticalMetrics{};
    block.Flow = FlowText(std::move(shaped.Clusters), wrapWidth, static_cast<float>(blankMetrics.Ascent),
                          static_cast<float>(blankMetrics.Descent));

    const TTextFlow& flow = block.Flow;
    block.Lines.reserve(flow.Lines.size());
    for (const TFlowLine& line : flow.Lines) {
        TTextLine& drawn = block.Lines.emplace_back();
        drawn.Width = line.Width;
        drawn.Ascent = line.Ascent;
        drawn.Height = line.Height;
        for (std::size_t c = line.First; c < line.End; ++c)
            for (std::size_t g = shaped.GlyphStart[c]; g < shaped.GlyphStart[c + 1]; ++g) {
                const TClusterGlyph& glyph = shaped.Glyphs[g];
                if (drawn.Runs.empty() || drawn.Runs.back().Face != glyph.Face->Cairo)
                    drawn.Runs.push_back({glyph.Face->Cairo, {}});
                drawn.Runs.back().Glyphs.push_back({glyph.Index, flow.X[c] + glyph.X, glyph.Y});
            }
    }
    return block;
}

void DrawTextBlock(cairo_t* context, const TTextBlock& block, const TTextPlacement& placement)
{
    std::vector<cairo_glyph_t> glyphs;
    double top = placement.Top;
    for (std::size_t i = 0; i < block.Lines.size(); ++i) {
        const TTextLine& line = block.Lines[i];
        const double baseline = top + line.Ascent;
        const double x = placement.LineLeft(block.Flow.Lines[i]);
        for (const auto& run : line.Runs) {
            glyphs.clear();
            for (const auto& glyph : run.Glyphs)
                glyphs.push_back({glyph.Index, x + glyph.X, baseline + glyph.Y});
            cairo_set_font_face(context, run.Face);
            cairo_set_font_size(context, block.Size);
            cairo_show_glyphs(context, glyphs.data(), static_cast<int>(glyphs.size()));
        }
        top += line.Height;
    }
}

} // namespace Fw
