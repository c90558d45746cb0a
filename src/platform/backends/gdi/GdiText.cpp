#include "backends/gdi/GdiText.h"

#include "backends/gdi/GdiCanvas.h"
#include "core/Exceptions.h"
#include "core/Utf8.h"
#include "core/WinText.h"
#include "gfx/Bidi.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <string>
#include <tuple>

namespace Fw {

namespace {

// The system's default UI font: the message font of the user's settings, the stock GUI font if
// those cannot be read.
const LOGFONTW& DefaultUiFont()
{
    static const LOGFONTW font = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
            return metrics.lfMessageFont;
        LOGFONTW stock{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
        return stock;
    }();
    return font;
}

// A device-pixel coordinate, rounded as the canvas rounds its rectangles.
int DevicePixel(double value)
{
    return static_cast<int>(std::lround(value));
}

// The device context that text is measured on: a memory context compatible with the screen, made
// once for the life of the process.
HDC MeasuringDc()
{
    static const TMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc)
        throw EPlatformError("Cannot make a device context to measure text on");
    return dc.get();
}

// Scripts whose characters GDI orders or shapes itself (Indic and other South and Southeast
// Asian scripts, from Devanagari to Tibetan): drawn whole, as right-to-left runs are.
bool ShapedByGdi(wchar_t unit)
{
    return unit >= 0x0900 && unit <= 0x0FFF;
}

} // namespace

HFONT GdiFontFor(const TFontSpec& font, int pixels)
{
    static std::map<std::tuple<std::string, int, bool>, TFontHandle> fonts;
    auto& handle = fonts[{font.Family, pixels, font.Style == TFontStyle::Bold}];
    if (handle)
        return handle.get();
    LOGFONTW logFont = DefaultUiFont();
    // Negative: the em height in device pixels.
    logFont.lfHeight = -std::max(1, pixels);
    logFont.lfWidth = 0;
    logFont.lfWeight = font.Style == TFontStyle::Bold ? FW_BOLD : FW_NORMAL;
    logFont.lfItalic = FALSE;
    logFont.lfUnderline = FALSE;
    logFont.lfStrikeOut = FALSE;
    if (!font.Family.empty()) {
        const std::wstring family = Utf8ToWide(font.Family);
        std::wmemset(logFont.lfFaceName, L'\0', LF_FACESIZE);
        std::wmemcpy(logFont.lfFaceName, family.c_str(), std::min<std::size_t>(family.size(), LF_FACESIZE - 1));
    }
    handle.reset(CreateFontIndirectW(&logFont));
    if (!handle)
        throw EPlatformError("Cannot make the font \"" + WideToUtf8(logFont.lfFaceName) + "\"");
    return handle.get();
}

TGdiText LayOutGdiText(std::string_view text, const TFontSpec& font, double wrapWidth)
{
    TGdiText laid;
    // The characters, and their UTF-16.
    const std::u32string characters = Utf8Characters(text);
    laid.Units.reserve(characters.size());
    laid.UnitStart.reserve(characters.size() + 1);
    for (const char32_t code : characters) {
        laid.UnitStart.push_back(static_cast<int>(laid.Units.size()));
        if (code >= 0x10000) {
            laid.Units.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
            laid.Units.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            laid.Units.push_back(static_cast<wchar_t>(code));
        }
    }
    laid.UnitStart.push_back(static_cast<int>(laid.Units.size()));

    // Measured at the text's own size, as the canvas draws at a scale of 1.
    const HDC dc = MeasuringDc();
    const HGDIOBJ previous = SelectObject(dc, GdiFontFor(font, static_cast<int>(std::lround(font.Size))));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const auto ascent = static_cast<float>(metrics.tmAscent);
    const auto descent = static_cast<float>(metrics.tmDescent);

    std::vector<TTextCluster> clusters;
    clusters.reserve(characters.size());
    std::vector<std::uint8_t> levels;
    std::vector<int> extents;
    for (std::size_t start = 0; start <= characters.size();) {
        std::size_t end = start;
        while (end < characters.size() && characters[end] != '\n')
            ++end;
        ResolveBidiLevels(characters.data() + start, end - start, levels);
        // The partial extents of the paragraph: where each of its UTF-16 units ends.
        const int firstUnit = laid.UnitStart[start];
        const int units = laid.UnitStart[end] - firstUnit;
        extents.assign(static_cast<std::size_t>(units), 0);
        SIZE size{};
        if (units > 0)
            GetTextExtentExPointW(dc, laid.Units.data() + firstUnit, units, 0, nullptr, extents.data(), &size);
        for (std::size_t i = start; i < end; ++i) {
            const int from = laid.UnitStart[i] - firstUnit;
            const int to = laid.UnitStart[i + 1] - firstUnit;
            const int before = from > 0 ? extents[static_cast<std::size_t>(from - 1)] : 0;
            clusters.push_back({static_cast<int>(i), 1, static_cast<double>(extents[static_cast<std::size_t>(to - 1)] - before),
                                ascent, descent, levels.empty() ? std::uint8_t{0} : levels[i - start],
                                characters[i] == ' ' ? TClusterKind::Space : TClusterKind::Glyphs});
        }
        if (end == characters.size())
            break;
        clusters.push_back({static_cast<int>(end), 1, 0, 0, 0, 0, TClusterKind::LineFeed});
        start = end + 1;
    }
    SelectObject(dc, previous);
    laid.Flow = FlowText(std::move(clusters), wrapWidth, ascent, descent);
    return laid;
}

TTextPlacement PlaceGdiText(const TTextFlow& flow, const TRectF& rect, const TTextLayout& layout)
{
    TTextPlacement placement = PlaceText(flow, rect, layout, true);
    if (layout.VertAlign == TTextAlign::Center) {
        const double room = rect.Height();
        const double height = flow.Height();
        placement.Top = rect.Top + (layout.WordWrap ? std::trunc((room - height) / 2)
                                                    : std::floor(room / 2) - std::floor(height / 2));
    }
    return placement;
}

void DrawGdiText(HDC dc, const TGdiText& text, const TTextPlacement& placement, float scale, TPointF origin)
{
    const TTextFlow& flow = text.Flow;
    const UINT previousAlign = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    auto deviceX = [&](double x) { return DevicePixel((origin.X + x) * scale); };
    std::vector<INT> advances;
    double top = placement.Top;
    for (const TFlowLine& line : flow.Lines) {
        const double left = placement.LineLeft(line);
        const int baseline = DevicePixel((origin.Y + top + line.Ascent) * scale);
        // Runs of clusters that follow one another in logical order with one direction.
        for (std::size_t first = line.First; first < line.Drawn;) {
            const std::uint8_t level = flow.Clusters[first].Level;
            std::size_t end = first + 1;
            while (end < line.Drawn && flow.Clusters[end].Level == level)
                ++end;
            const int from = text.UnitStart[first];
            const int units = text.UnitStart[end] - from;
            const wchar_t* run = text.Units.data() + from;
            const bool whole = IsRightToLeft(level) || std::any_of(run, run + units, ShapedByGdi);
            if (whole) {
                // In display order the run starts at its leftmost cluster, the last one if it reads
                // right to left.
                double runLeft = flow.X[first];
                for (std::size_t c = first; c < end; ++c)
                    runLeft = std::min(runLeft, flow.X[c]);
                ExtTextOutW(dc, deviceX(left + runLeft), baseline, 0, nullptr, run, static_cast<UINT>(units), nullptr);
            } else {
                // Each character where the layout puts it: the next one's place less its own.
                advances.assign(static_cast<std::size_t>(units), 0);
                for (std::size_t c = first; c < end; ++c) {
                    const double next = c + 1 < end ? flow.X[c + 1] : flow.X[c] + flow.Clusters[c].Advance;
                    advances[static_cast<std::size_t>(text.UnitStart[c] - from)] =
                        deviceX(left + next) - deviceX(left + flow.X[c]);
                }
                ExtTextOutW(dc, deviceX(left + flow.X[first]), baseline, 0, nullptr, run, static_cast<UINT>(units),
                            advances.data());
            }
            first = end;
        }
        top += line.Height;
    }
    SetTextAlign(dc, previousAlign);
}

} // namespace Fw
