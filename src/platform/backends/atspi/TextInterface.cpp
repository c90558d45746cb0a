// org.a11y.atspi.Text: a label's text, read by character, word, sentence and line, for review and
// caret navigation. Offsets count characters; any offset a caller sends is answered, clamped to
// the text. The text cannot be selected or edited.

#include "backends/atspi/Geometry.h"
#include "backends/atspi/Interfaces.h"
#include "backends/atspi/TextUnits.h"
#include "backends/atspi/Vocabulary.h"
#include "core/Utf8.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <vector>

namespace Fw {

namespace {

// The label a call is addressed to: its text, and where its characters and lines stand as the
// window draws them.
struct TLabelText {
    // Filled in by ReadCall through ReadText. Desc.Name is the string that Characters is decoded
    // from, and ReplyBox and GetOffsetAtPoint convert coordinates against this object.
    TAtspiObject Object;
    // One element per code point, so an offset from the bus indexes it directly, as it could not
    // index UTF-8 bytes.
    std::u32string Characters;
    // Empty where the label could not be measured, even though Characters holds text. Code that
    // looks up boxes must therefore take its bounds from Metrics.Characters.size() and not from
    // Length().
    TTextMetrics Metrics;

    [[nodiscard]] TTextUnits Units() const
    {
        // A measured line comes as first character and count and becomes a half-open span: First 6
        // with Count 5 gives [6, 11). Without metrics the list stays empty, which TTextUnits takes
        // as one line over the whole text.
        std::vector<TTextSpan> lines;
        for (const TTextMetrics::TLine& line : Metrics.Lines)
            lines.push_back({line.First, line.First + line.Count});
        return TTextUnits(Characters, std::move(lines));
    }
    // Cast to the signed 32-bit type that offsets have on the bus ("i"), so it compares with them
    // and goes into a reply as it is.
    [[nodiscard]] std::int32_t Length() const { return static_cast<std::int32_t>(Characters.size()); }
    // The box of characters [start, end) clamped to the text, in client coordinates; empty where
    // the span holds none.
    [[nodiscard]] TRectF Box(std::int64_t start, std::int64_t end) const
    {
        const auto count = static_cast<std::int64_t>(Metrics.Characters.size());
        // `start` has to be clamped first, since it is the lower bound for `end`: a reversed range
        // then collapses to an empty one instead of handing std::clamp bounds in the wrong order.
        // With 5 boxes, [-2, 9) becomes [0, 5) and [3, 1) becomes [3, 3).
        start = std::clamp<std::int64_t>(start, 0, count);
        end = std::clamp<std::int64_t>(end, start, count);
        if (start == end)
            return {};
        // The union is seeded with the first character's own box, so that it covers nothing but
        // the span. A span that runs over several lines gives one box around all of its parts.
        TRectF box = Metrics.Characters[static_cast<std::size_t>(start)];
        for (auto i = start + 1; i < end; ++i) {
            const TRectF& next = Metrics.Characters[static_cast<std::size_t>(i)];
            box = {std::min(box.Left, next.Left), std::min(box.Top, next.Top), std::max(box.Right, next.Right),
                   std::max(box.Bottom, next.Bottom)};
        }
        return box;
    }
};

// The label `call` is addressed to, and the call's arguments, as ReadCall reads them.
template <class... A>
int ReadText(sd_bus_message* call, void* root, sd_bus_error* error, TLabelText& text, const char* signature, A*... args)
{
    // The object has to be read before anything else, as both the name and the measuring depend on
    // it. On a negative result `text` is left without characters, and the handlers return that
    // result at once.
    const int r = ReadCall(call, root, error, text.Object, signature, args...);
    if (r >= 0) {
        text.Characters = Utf8Characters(text.Object.Desc.Name);
        // A label that cannot be measured does not fail the call. Its text is still answered, and
        // only the calls about boxes and points find nothing.
        if (!text.Object.Tree().MeasureText(text.Object.Node, text.Metrics))
            text.Metrics = {};
    }
    return r;
}

int InvalidUnit(sd_bus_error* error)
{
    // sd_bus_error_set returns a negative errno that matches the error name, so a handler can
    // return this directly and sd-bus answers the call with the error.
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Unknown text unit");
}

int ReplySpan(sd_bus_message* call, const TLabelText& text, TTextSpan span)
{
    // The string is clamped by Utf8Of, but the offsets go out as they stand in `span`, so the span
    // should come from TTextUnits for this same text. Utf8Of leaves out U+0000, which would
    // otherwise end the C string early.
    const std::string part = Utf8Of(text.Characters, span);
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "sii", part.c_str(), span.Start, span.End); });
}

int GetCharacterCount(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root,
                      sd_bus_error* error)
{
    // A property getter gets a path and no call to read arguments from, so it resolves the object
    // itself instead of using ReadText, and measures nothing. Characters are counted, not bytes:
    // "é" takes two bytes in UTF-8 and counts as 1.
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(Utf8Characters(object.Desc.Name).size()));
}

// A constant, so the object is not resolved. SetCaretOffset goes to AnswerFalse in TABLE, so no
// call here moves the caret.
int GetCaretOffset(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "i", 0);
}

int GetText(sd_bus_message* call, void* root, sd_bus_error* error)
{
    // Utf8Of clamps both ends, so no range is refused. For "Hello", (1, -1) gives "ello", while
    // (3, 1) and (9, 12) give an empty string.
    TLabelText text;
    std::int32_t start = 0, end = 0;
    if (const int r = ReadText(call, root, error, text, "ii", &start, &end); r < 0)
        return r;
    // An end of -1 (or any below 0) stands for the end of the text.
    const std::string part = Utf8Of(text.Characters, {start, end < 0 ? text.Length() : end});
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "s", part.c_str()); });
}

int GetCharacterAtOffset(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    if (const int r = ReadText(call, root, error, text, "i", &offset); r < 0)
        return r;
    // The reply is the code point as a number, 65 for "A". An offset equal to the length is
    // already outside the text and gives 0, as a negative one does.
    const auto code = offset >= 0 && offset < text.Length() ? static_cast<std::int32_t>(text.Characters[static_cast<std::size_t>(offset)]) : 0;
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "i", code); });
}

int GetStringAtOffset(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    std::uint32_t granularity = 0;
    if (const int r = ReadText(call, root, error, text, "iu", &offset, &granularity); r < 0)
        return r;
    // Paragraph is the last granularity, so 0 to 4 pass and 5 is refused. The check has to come
    // before the cast, because At would answer an unlisted value with an empty span instead of an
    // error.
    if (granularity > static_cast<std::uint32_t>(TTextGranularity::Paragraph))
        return InvalidUnit(error);
    return ReplySpan(call, text, text.Units().At(static_cast<TTextGranularity>(granularity), offset));
}

// GetTextBeforeOffset, GetTextAtOffset and GetTextAfterOffset.
template <int STEP>
int GetTextAround(sd_bus_message* call, void* root, sd_bus_error* error)
{
    // STEP is a template argument because a handler in TABLE has a fixed signature with no room
    // for it: -1 reads the unit before the one at the offset, 0 that unit and 1 the one after.
    TLabelText text;
    std::int32_t offset = 0;
    std::uint32_t boundary = 0;
    if (const int r = ReadText(call, root, error, text, "iu", &offset, &boundary); r < 0)
        return r;
    // LineEnd is the last boundary type, so 0 to 6 pass.
    if (boundary > static_cast<std::uint32_t>(TTextBoundary::LineEnd))
        return InvalidUnit(error);
    // For "one two" by WordStart the boundaries are 0, 4 and 7. Offset 5 then gives [0, 4) before,
    // [4, 7) at and the empty [7, 7) after.
    return ReplySpan(call, text, text.Units().Around(static_cast<TTextBoundary>(boundary), offset, STEP));
}

int ReplyBox(sd_bus_message* call, const TLabelText& text, const TRectF& box, std::uint32_t coordType,
             sd_bus_error* error)
{
    // Keeps its default values unless a box is converted below; those are what an empty box is
    // answered with.
    TDeviceRect e;
    // Either extent is enough: a character with height but no width still has a place worth
    // converting. A box with neither stands for no characters and must not be moved to a position
    // in the window or on the screen.
    if (box.Width() > 0 || box.Height() > 0) {
        if (!ToDevice(text.Object, box, coordType, e))
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Unknown coordinate type");
    } else if (coordType > ATSPI_COORD_PARENT) {
        // ToDevice has not run on this path, so the type is checked here. An unknown one, such as
        // 3, thus gets the same error whether or not there is a box.
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Unknown coordinate type");
    }
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "iiii", e.X, e.Y, e.Width, e.Height); });
}

// A character's box; zeros for an offset outside the text.
int GetCharacterExtents(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    std::uint32_t coordType = 0;
    if (const int r = ReadText(call, root, error, text, "iu", &offset, &coordType); r < 0)
        return r;
    // Widened before the addition, since the largest 32-bit offset plus one would overflow. Box
    // clamps the result: offset -1 becomes [-1, 0), then [0, 0), and so an empty box.
    return ReplyBox(call, text, text.Box(offset, std::int64_t{offset} + 1), coordType, error);
}

// The box around characters [start, end), clamped to the text; zeros where that holds none.
int GetRangeExtents(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t start = 0, end = 0;
    std::uint32_t coordType = 0;
    if (const int r = ReadText(call, root, error, text, "iiu", &start, &end, &coordType); r < 0)
        return r;
    // A negative end has no special meaning here, unlike in GetText: Box clamps it up to `start`,
    // so (0, -1) is answered with zeros.
    return ReplyBox(call, text, text.Box(start, end), coordType, error);
}

// The character whose box holds the point; -1 where none does.
int GetOffsetAtPoint(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t x = 0, y = 0;
    std::uint32_t coordType = 0;
    TPointF point;
    if (const int r = ReadText(call, root, error, text, "iiu", &x, &y, &coordType); r < 0)
        return r;
    // The boxes in Metrics are in client coordinates, so the point has to be brought there before
    // it can be compared with them.
    if (!ToClient(text.Object, x, y, coordType, point))
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Unknown coordinate type");
    std::int32_t offset = -1;
    // The search stops at the first hit, so where boxes overlap the lowest offset wins. Without
    // metrics the loop does not run and the answer stays -1.
    for (std::size_t i = 0; i < text.Metrics.Characters.size() && offset < 0; ++i)
        if (text.Metrics.Characters[i].Contains(point))
            offset = static_cast<std::int32_t>(i);
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "i", offset); });
}

// The text has no attributes of its own: one run over all of it.
int GetAttributes(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    // The offset is read because the call's signature carries it, but it does not affect the
    // answer. ReadText is needed for the length.
    if (const int r = ReadText(call, root, error, text, "i", &offset); r < 0)
        return r;
    // For an array sd-bus expects the number of entries and then the entries. The first 0 is
    // therefore an empty dictionary, and the two values after it are the start and end of the run.
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "a{ss}ii", 0, 0, text.Length()); });
}

int GetAttributeRun(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    // An int and not a bool, because sd-bus writes a "b" argument through an int pointer.
    int includeDefaults = 0;
    if (const int r = ReadText(call, root, error, text, "ib", &offset, &includeDefaults); r < 0)
        return r;
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "a{ss}ii", 0, 0, text.Length()); });
}

// The answer is the same for each offset and name, so neither the arguments nor the object is
// read.
int GetAttributeValue(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "s", ""); });
}

// Serves both GetDefaultAttributes and GetDefaultAttributeSet. The 0 is the entry count of an
// empty dictionary.
int GetNoAttributes(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "a{ss}", 0); });
}

// Nothing is ever selected.
int GetNSelections(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "i", 0); });
}

// Answers an empty span for whatever selection number is asked, in line with the count of 0 from
// GetNSelections.
int GetSelection(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "ii", 0, 0); });
}

// An array of no entries; the rectangle and clip types of the call are left unread.
int GetBoundedRanges(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "a(iisv)", 0); });
}

// Without this flag sd-bus may refuse a method call from a sender that lacks privileges.
constexpr std::uint64_t METHOD = SD_BUS_VTABLE_UNPRIVILEGED;

// The argument types here must match the signature string each handler passes to ReadText, and the
// result types what it appends to its reply; the compiler does not compare them. Calls that would
// move the caret, change the selection or scroll share AnswerFalse. sd-bus keeps a pointer to the
// table rather than a copy, so it has to have static storage.
const sd_bus_vtable TABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("CharacterCount", "i", GetCharacterCount, 0, 0),
    SD_BUS_PROPERTY("CaretOffset", "i", GetCaretOffset, 0, 0),
    SD_BUS_METHOD_WITH_ARGS("GetStringAtOffset", SD_BUS_ARGS("i", offset, "u", granularity),
                            SD_BUS_RESULT("s", text, "i", startOffset, "i", endOffset), GetStringAtOffset, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetText", SD_BUS_ARGS("i", startOffset, "i", endOffset), SD_BUS_RESULT("s", text), GetText,
                            METHOD),
    SD_BUS_METHOD_WITH_ARGS("SetCaretOffset", SD_BUS_ARGS("i", offset), SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetTextBeforeOffset", SD_BUS_ARGS("i", offset, "u", type),
                            SD_BUS_RESULT("s", text, "i", startOffset, "i", endOffset), GetTextAround<-1>, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetTextAtOffset", SD_BUS_ARGS("i", offset, "u", type),
                            SD_BUS_RESULT("s", text, "i", startOffset, "i", endOffset), GetTextAround<0>, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetTextAfterOffset", SD_BUS_ARGS("i", offset, "u", type),
                            SD_BUS_RESULT("s", text, "i", startOffset, "i", endOffset), GetTextAround<1>, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetCharacterAtOffset", SD_BUS_ARGS("i", offset), SD_BUS_RESULT("i", character),
                            GetCharacterAtOffset, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetAttributeValue", SD_BUS_ARGS("i", offset, "s", attributeName), SD_BUS_RESULT("s", value),
                            GetAttributeValue, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetAttributes", SD_BUS_ARGS("i", offset),
                            SD_BUS_RESULT("a{ss}", attributes, "i", startOffset, "i", endOffset), GetAttributes, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetDefaultAttributes", SD_BUS_NO_ARGS, SD_BUS_RESULT("a{ss}", attributes), GetNoAttributes,
                            METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetCharacterExtents", SD_BUS_ARGS("i", offset, "u", coordType),
                            SD_BUS_RESULT("i", x, "i", y, "i", width, "i", height), GetCharacterExtents, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetOffsetAtPoint", SD_BUS_ARGS("i", x, "i", y, "u", coordType), SD_BUS_RESULT("i", offset),
                            GetOffsetAtPoint, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetNSelections", SD_BUS_NO_ARGS, SD_BUS_RESULT("i", count), GetNSelections, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetSelection", SD_BUS_ARGS("i", selectionNum), SD_BUS_RESULT("i", startOffset, "i", endOffset),
                            GetSelection, METHOD),
    SD_BUS_METHOD_WITH_ARGS("AddSelection", SD_BUS_ARGS("i", startOffset, "i", endOffset), SD_BUS_RESULT("b", done),
                            AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("RemoveSelection", SD_BUS_ARGS("i", selectionNum), SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("SetSelection", SD_BUS_ARGS("i", selectionNum, "i", startOffset, "i", endOffset),
                            SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetRangeExtents", SD_BUS_ARGS("i", startOffset, "i", endOffset, "u", coordType),
                            SD_BUS_RESULT("i", x, "i", y, "i", width, "i", height), GetRangeExtents, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetBoundedRanges",
                            SD_BUS_ARGS("i", x, "i", y, "i", width, "i", height, "u", coordType, "u", xClipType, "u",
                                        yClipType),
                            SD_BUS_RESULT("a(iisv)", ranges), GetBoundedRanges, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetAttributeRun", SD_BUS_ARGS("i", offset, "b", includeDefaults),
                            SD_BUS_RESULT("a{ss}", attributes, "i", startOffset, "i", endOffset), GetAttributeRun, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetDefaultAttributeSet", SD_BUS_NO_ARGS, SD_BUS_RESULT("a{ss}", attributes), GetNoAttributes,
                            METHOD),
    SD_BUS_METHOD_WITH_ARGS("ScrollSubstringTo", SD_BUS_ARGS("i", startOffset, "i", endOffset, "u", type),
                            SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("ScrollSubstringToPoint",
                            SD_BUS_ARGS("i", startOffset, "i", endOffset, "u", type, "i", x, "i", y),
                            SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_VTABLE_END,
};

// The application object is ruled out before its description is looked at. Labels are the one role
// that offers this interface.
bool Has(const TAtspiObject& object) { return !object.IsApplication() && object.Desc.Role == TAccRole::Label; }

} // namespace

// Joins the interface name to its handlers and to the test for the objects that carry it.
const TAtspiInterface ATSPI_TEXT{"org.a11y.atspi.Text", TABLE, Has};

} // namespace Fw
