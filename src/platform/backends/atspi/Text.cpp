// org.a11y.atspi.Text: a label's text, read by character, word, sentence and line, for review and
// caret navigation. Offsets count characters; any offset a caller sends is answered, clamped to
// the text. The text cannot be selected or edited.

#include "backends/atspi/Interfaces.h"
#include "backends/atspi/TextUnits.h"

#include <systemd/sd-bus.h>

namespace Fw {

namespace {

// The label a call is addressed to, its text split into units.
struct TLabelText {
    // The label's text is the name in Object.Desc, as it was when the call was resolved.
    TAtspiObject Object;
    // One element for each character, so the offsets of a call index it directly. UTF-8 would not
    // do: "é€" is 2 characters but 5 bytes.
    std::u32string Characters;

    // Built anew from Characters at each call, so it is of use only after ReadText has filled
    // them.
    [[nodiscard]] TTextUnits Units() const { return TTextUnits(Characters, {}); }
    [[nodiscard]] std::int32_t Length() const { return static_cast<std::int32_t>(Characters.size()); }
};

// The label `call` is addressed to, and the call's arguments, as ReadCall reads them.
template <class... A>
int ReadText(sd_bus_message* call, void* root, sd_bus_error* error, TLabelText& text, const char* signature, A*... args)
{
    // The pointers in `args` must fit `signature` one by one, in the types sd-bus reads into: "iu"
    // takes a std::int32_t* and a std::uint32_t*.
    const int r = ReadCall(call, root, error, text.Object, signature, args...);
    // After a failure the text stays empty, and the negative result goes back through the handler
    // to sd-bus.
    if (r >= 0)
        text.Characters = Characters(text.Object.Desc.Name);
    return r;
}

// sd_bus_error_set fills `error` and returns a negative errno, so a handler can return this result
// directly.
int InvalidUnit(sd_bus_error* error)
{
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Unknown text unit");
}

// Answers with the piece of text and where it lies. The piece goes out as UTF-8, but Start and End
// still count characters, so a caller can send them back as offsets.
int ReplySpan(sd_bus_message* call, const TLabelText& text, TTextSpan span)
{
    const std::string part = Utf8Of(text.Characters, span);
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "sii", part.c_str(), span.Start, span.End); });
}

// A property getter gets a reply that is already open and only appends its value, where the method
// handlers build theirs through Reply. The object is resolved from `path` at each read, so the
// count follows the label's present text.
int GetCharacterCount(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* root,
                      sd_bus_error* error)
{
    TAtspiObject object;
    if (!ResolveCall(root, path, object, error))
        return -1;
    return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(Characters(object.Desc.Name).size()));
}

// The caret stays at 0, in line with SetCaretOffset, which is answered with false.
int GetCaretOffset(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append(reply, "i", 0);
}

// The range runs up to `end` without including it: for "Hello", 1 and -1 become {1, 5} and give
// "ello".
int GetText(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t start = 0, end = 0;
    if (const int r = ReadText(call, root, error, text, "ii", &start, &end); r < 0)
        return r;
    // An end of -1 (or any below 0) stands for the end of the text.
    const std::string part = Utf8Of(text.Characters, {start, end < 0 ? text.Length() : end});
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "s", part.c_str()); });
}

// Answers with the character's code as a number. An offset outside the text gives 0 and no error:
// in "Hi", offset 0 gives 72 and offset 2 gives 0.
int GetCharacterAtOffset(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    if (const int r = ReadText(call, root, error, text, "i", &offset); r < 0)
        return r;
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
    // The caller may send any 32-bit number, so it is checked before it is cast to the enum.
    // Paragraph is the highest value let through.
    if (granularity > static_cast<std::uint32_t>(TTextGranularity::Paragraph))
        return InvalidUnit(error);
    return ReplySpan(call, text, text.Units().At(static_cast<TTextGranularity>(granularity), offset));
}

// GetTextBeforeOffset, GetTextAtOffset and GetTextAfterOffset.
template <int STEP>
int GetTextAround(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    std::uint32_t boundary = 0;
    if (const int r = ReadText(call, root, error, text, "iu", &offset, &boundary); r < 0)
        return r;
    // Boundaries are a different enum from the granularities of GetStringAtOffset, with a limit of
    // their own: LineEnd is the last one accepted.
    if (boundary > static_cast<std::uint32_t>(TTextBoundary::LineEnd))
        return InvalidUnit(error);
    // STEP is -1 for the text before the offset, 0 for the text at it and 1 for the text after it.
    // As a template parameter it gives TABLE three plain functions, with no argument to carry the
    // direction.
    return ReplySpan(call, text, text.Units().Around(static_cast<TTextBoundary>(boundary), offset, STEP));
}

// The text has no attributes of its own: one run over all of it.
int GetAttributes(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    if (const int r = ReadText(call, root, error, text, "i", &offset); r < 0)
        return r;
    // The first 0 is the number of entries in the a{ss} dictionary, not an offset; the second is
    // the start of the run. For "Hello" the answer is no attributes, from 0 to 5, whatever offset
    // was asked about.
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "a{ss}ii", 0, 0, text.Length()); });
}

int GetAttributeRun(sd_bus_message* call, void* root, sd_bus_error* error)
{
    TLabelText text;
    std::int32_t offset = 0;
    // An int and not a bool: sd-bus writes a whole int for "b", which would overrun a bool.
    int includeDefaults = 0;
    if (const int r = ReadText(call, root, error, text, "ib", &offset, &includeDefaults); r < 0)
        return r;
    // With no attributes and no defaults to add, includeDefaults makes no difference to the
    // answer.
    return Reply(call, [&](sd_bus_message* reply) { return sd_bus_message_append(reply, "a{ss}ii", 0, 0, text.Length()); });
}

// No attribute has a value, so the arguments are left unread and the label is not looked up.
int GetAttributeValue(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "s", ""); });
}

// Serves both GetDefaultAttributes and GetDefaultAttributeSet. The 0 is the count of dictionary
// entries, so no keys or values follow it.
int GetNoAttributes(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "a{ss}", 0); });
}

// Nothing is ever selected.
int GetNSelections(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "i", 0); });
}

// An empty range for any selectionNum, as GetNSelections reports that there are none.
int GetSelection(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "ii", 0, 0); });
}

// The array's count of 0 means no values for its (iisv) members are passed. The rectangle and the
// clip types are not read.
int GetBoundedRanges(sd_bus_message* call, void*, sd_bus_error*)
{
    return Reply(call, [](sd_bus_message* reply) { return sd_bus_message_append(reply, "a(iisv)", 0); });
}

// Lets callers without special privileges use the methods; without the flag sd-bus checks the
// caller's privileges before it runs a handler.
constexpr std::uint64_t METHOD = SD_BUS_VTABLE_UNPRIVILEGED;

// The types given here must agree with the strings the handlers use: sd-bus checks a call against
// them before the handler runs, and ReadText and the replies repeat them. The argument names serve
// introspection only. The offset of 0 in the entries hands each handler the registered pointer
// itself, which arrives as `root`. Whatever would move the caret, change a selection or scroll
// goes to AnswerFalse.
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
    SD_BUS_METHOD_WITH_ARGS("GetNSelections", SD_BUS_NO_ARGS, SD_BUS_RESULT("i", count), GetNSelections, METHOD),
    SD_BUS_METHOD_WITH_ARGS("GetSelection", SD_BUS_ARGS("i", selectionNum), SD_BUS_RESULT("i", startOffset, "i", endOffset),
                            GetSelection, METHOD),
    SD_BUS_METHOD_WITH_ARGS("AddSelection", SD_BUS_ARGS("i", startOffset, "i", endOffset), SD_BUS_RESULT("b", done),
                            AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("RemoveSelection", SD_BUS_ARGS("i", selectionNum), SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
    SD_BUS_METHOD_WITH_ARGS("SetSelection", SD_BUS_ARGS("i", selectionNum, "i", startOffset, "i", endOffset),
                            SD_BUS_RESULT("b", done), AnswerFalse, METHOD),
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

// The application is ruled out first, as Resolve never describes it and its Desc holds only
// defaults. Among nodes, only labels qualify, whose name the handlers above read as the text.
bool Has(const TAtspiObject& object) { return !object.IsApplication() && object.Desc.Role == TAccRole::Label; }

} // namespace

// The handlers have internal linkage, so this is how the rest of the bridge reaches them.
const TAtspiInterface ATSPI_TEXT{"org.a11y.atspi.Text", TABLE, Has};

} // namespace Fw
