/*
 * Breaks shaped clusters into lines, places those lines in a rectangle and reports where each
 * character ends up. FlowText fixes the line ranges and fills X with edges relative to each line's
 * start, so a flow holds no rectangle coordinates. PlaceText then derives the block's origin from
 * the flow's total size, and MeasureFlow adds the two together. Clusters stay in logical order
 * throughout; only X reflects display order.
 */
#include "gfx/TextFlow.h"

#include "gfx/Bidi.h"

#include <algorithm>
#include <cmath>

namespace Fw {

namespace {

// How much room a line or block leaves before itself when aligned in `room`; cut down to a whole
// pixel if `whole`.
double Offset(TTextAlign align, double room, double size, bool whole)
{
    double offset = 0;
    switch (align) {
    case TTextAlign::Leading: break;
    case TTextAlign::Center: offset = (room - size) / 2; break;
    case TTextAlign::Trailing: offset = room - size; break;
    }
    // Negative when the content is larger than the room, and floor still moves it left or up: room
    // 10 and size 13 centred give -1.5, cut to -2.
    return whole ? std::floor(offset) : offset;
}

// Puts the drawn clusters of `line` in display order and gives each its left edge: UAX #9's rule
// L2, reversing every run of clusters at a level or above, from the highest level down to 1. The
// spaces and the line feed that end the line stand at its end (rule L1 gives them the base level).
void OrderLine(TTextFlow& flow, const TFlowLine& line, std::vector<std::size_t>& order)
{
    const auto& clusters = flow.Clusters;
    std::uint8_t highest = 0;
    for (std::size_t c = line.First; c < line.Drawn; ++c)
        highest = std::max(highest, clusters[c].Level);
    double x = 0;
    // With no level above 0 the logical order is already the display order, so no index list is
    // needed.
    if (highest == 0) {
        for (std::size_t c = line.First; c < line.Drawn; ++c) {
            flow.X[c] = x;
            x += clusters[c].Advance;
        }
    } else {
        order.clear();
        for (std::size_t c = line.First; c < line.Drawn; ++c)
            order.push_back(c);
        // Levels 0 1 1 2 2 show the effect: level 2 turns clusters 0 1 2 3 4 into 0 1 2 4 3, then
        // level 1 reverses the last four into 0 3 4 2 1.
        for (std::uint8_t level = highest; level >= 1; --level) {
            for (std::size_t i = 0; i < order.size();) {
                if (clusters[order[i]].Level < level) {
                    ++i;
                    continue;
                }
                std::size_t end = i;
                while (end < order.size() && clusters[order[end]].Level >= level)
                    ++end;
                std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(end));
                i = end;
            }
        }
        for (const std::size_t c : order) {
            flow.X[c] = x;
            x += clusters[c].Advance;
        }
    }
    // These take no room, so they all share the edge where the drawn clusters stop.
    for (std::size_t c = line.Drawn; c < line.End; ++c)
        flow.X[c] = x;
}

} // namespace

double TTextFlow::Width() const
{
    double width = 0;
    for (const auto& line : Lines)
        width = std::max(width, line.Width);
    return width;
}

double TTextFlow::Height() const
{
    double height = 0;
    for (const auto& line : Lines)
        height += line.Height;
    return height;
}

TTextFlow FlowText(std::vector<TTextCluster> clusters, double wrapWidth, float blankAscent, float blankDescent)
{
    TTextFlow flow;
    flow.Clusters = std::move(clusters);
    const std::vector<TTextCluster>& cs = flow.Clusters;
    flow.X.assign(cs.size(), 0);
    // Relies on the clusters being contiguous and in logical order, so that the last one ends the
    // text.
    flow.Characters = cs.empty() ? 0 : cs.back().First + cs.back().Count;
    // Scratch space for OrderLine, kept here so that its memory is reused from line to line.
    std::vector<std::size_t> order;

    auto addLine = [&](std::size_t first, std::size_t last, std::size_t end) {
        TFlowLine line;
        line.First = first;
        line.Drawn = last;
        // Only the drawn end moves back; the spaces stay in the line, so its character count and
        // height still include them.
        while (line.Drawn > first && cs[line.Drawn - 1].Kind == TClusterKind::Space)
            --line.Drawn;
        line.End = end;
        line.FirstChar = flow.Lines.empty() ? 0 : flow.Lines.back().FirstChar + flow.Lines.back().CharCount;
        double ascent = 0;
        double descent = 0;
        bool any = false;
        for (std::size_t c = first; c < end; ++c) {
            line.CharCount += cs[c].Count;
            if (c < line.Drawn)
                line.Width += cs[c].Advance;
            // A line feed lends no height, so a line holding nothing else falls back to the blank
            // font's height below.
            if (cs[c].Kind != TClusterKind::LineFeed) {
                ascent = std::max<double>(ascent, cs[c].Ascent);
                descent = std::max<double>(descent, cs[c].Descent);
                any = true;
            }
        }
        if (!any) {
            ascent = blankAscent;
            descent = blankDescent;
        }
        line.Ascent = ascent;
        line.Height = ascent + descent;
        OrderLine(flow, line, order);
        flow.Lines.push_back(line);
    };

    // One pass per paragraph. A text ending in a line feed gets a final pass with no clusters, so
    // "a" and a line feed make two lines, and an empty text makes one.
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < cs.size() && cs[end].Kind != TClusterKind::LineFeed)
            ++end;
        const bool feed = end < cs.size();
        // Greedy breaking: a line ends after its last space that keeps it within the width; a
        // word wider than the whole width is broken before the cluster that would overflow.
        std::size_t first = start;
        // The body runs at least once, which is what gives an empty paragraph its line.
        do {
            std::size_t last = end;
            if (wrapWidth > 0) {
                double x = 0;
                std::size_t lastBreak = first;
                for (std::size_t c = first; c < end; ++c) {
                    // With clusters 10 wide and a width of 35, "ab cd" overflows at c and breaks
                    // after the space, while "abcdef" breaks before d. Spaces never trigger a
                    // break, so they may hang past the edge. Requiring c > first leaves every line
                    // at least one cluster, without which the loop would not advance. The 0.01
                    // absorbs rounding in the summed advances.
                    if (cs[c].Kind != TClusterKind::Space && c > first && x + cs[c].Advance > wrapWidth + 0.01) {
                        last = lastBreak > first ? lastBreak : c;
                        break;
                    }
                    x += cs[c].Advance;
                    if (cs[c].Kind == TClusterKind::Space)
                        lastBreak = c + 1;
                }
            }
            // Only the paragraph's last line takes in the line feed.
            addLine(first, last, last == end && feed ? end + 1 : last);
            first = last;
        } while (first < end);
        if (!feed)
            break;
        start = end + 1;
    }
    return flow;
}

double TTextPlacement::LineLeft(const TFlowLine& line) const
{
    return Left + Offset(Align, Width, line.Width, WholeOffsets);
}

TTextPlacement PlaceText(const TTextFlow& flow, const TRectF& rect, const TTextLayout& layout, bool wholeOffsets)
{
    TTextPlacement placement;
    placement.Width = layout.WordWrap ? rect.Width() : flow.Width();
    // Unwrapped text is aligned in two steps, here as a block and in LineLeft within it: a 40 wide
    // line of a 60 wide flow centred in 100 starts at 20 + 10 = 30. Wrapped text skips the first
    // step, as its lines are aligned in the full rectangle width.
    placement.Left =
        rect.Left + (layout.WordWrap ? 0.0 : Offset(layout.HorzAlign, rect.Width(), placement.Width, wholeOffsets));
    placement.Top = rect.Top + Offset(layout.VertAlign, rect.Height(), flow.Height(), wholeOffsets);
    placement.Align = layout.HorzAlign;
    placement.WholeOffsets = wholeOffsets;
    return placement;
}

TTextMetrics MeasureFlow(const TTextFlow& flow, const TTextPlacement& placement)
{
    TTextMetrics metrics;
    // Sized up front because boxes are stored by character number.
    metrics.Characters.resize(static_cast<std::size_t>(flow.Characters));
    double top = placement.Top;
    for (const TFlowLine& line : flow.Lines) {
        const double left = placement.LineLeft(line);
        const double bottom = top + line.Height;
        for (std::size_t c = line.First; c < line.End; ++c) {
            const TTextCluster& cluster = flow.Clusters[c];
            const double x = left + flow.X[c];
            // The characters of a cluster share it in equal parts, in its reading direction; one
            // that is not drawn has no width.
            const double share = c < line.Drawn && cluster.Count > 0 ? cluster.Advance / cluster.Count : 0.0;
            const bool rtl = IsRightToLeft(cluster.Level);
            for (int k = 0; k < cluster.Count; ++k) {
                // A right-to-left cluster at 0 with three characters and advance 12 puts its first
                // character at 8 to 12 and its last at 0 to 4.
                const double from = rtl ? x + share * (cluster.Count - 1 - k) : x + share * k;
                metrics.Characters[static_cast<std::size_t>(cluster.First + k)] = {
                    static_cast<float>(from), static_cast<float>(top), static_cast<float>(from + share),
                    static_cast<float>(bottom)};
            }
        }
        const TRectF bounds{static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + line.Width),
                            static_cast<float>(bottom)};
        metrics.Lines.push_back({line.FirstChar, line.CharCount, bounds});
        // The first line replaces the default bounds; merging with that zero rectangle would
        // stretch the result to the origin.
        metrics.Bounds = metrics.Lines.size() == 1
                             ? bounds
                             : TRectF{std::min(metrics.Bounds.Left, bounds.Left), metrics.Bounds.Top,
                                      std::max(metrics.Bounds.Right, bounds.Right), bounds.Bottom};
        top = bottom;
    }
    return metrics;
}

} // namespace Fw
