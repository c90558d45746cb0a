/*
 * Builds a tree of style elements from JSON and checks it strictly on the way, so that a wrong
 * class, entry, property or value raises EReadError instead of being ignored. ReadStyleText parses
 * the text and hands the root to ReadStyleTree, which calls itself for each child. For each
 * property, FindRule decides whether the class may have it and of what kind it is, and ReadValue
 * converts it to the matching alternative of TStyleValue. The path grows along with the recursion,
 * so an error can say where it arose.
 */
#include "ui/StyleReader.h"

#include "core/Exceptions.h"
#include "ui/JsonReading.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

namespace Fw {

namespace {

// Selects the conversion in ReadValue. Align and TextAlign differ in result: the first stays a
// checked text, the second becomes an enum value.
enum class TKind { Number, Boolean, Text, Colour, Align, FontStyle, TextAlign };

struct TPropertyRule {
    std::string_view Name;
    TKind Kind;
};

// Accepted for every class; TLayout has no others. A new property needs an entry in one of these
// tables, or reading it fails as unknown.
constexpr TPropertyRule COMMON_PROPERTIES[] = {
    {"StyleName", TKind::Text}, {"Align", TKind::Align}, {"Height", TKind::Number},
    {"Width", TKind::Number}, {"Opacity", TKind::Number}, {"Visible", TKind::Boolean},
    {"HitTest", TKind::Boolean}, {"Locked", TKind::Boolean},
};
constexpr TPropertyRule TEXT_PROPERTIES[] = {
    {"Color", TKind::Colour}, {"Text", TKind::Text}, {"Font.Family", TKind::Text},
    {"Font.Size", TKind::Number}, {"Font.Style", TKind::FontStyle}, {"HorzTextAlign", TKind::TextAlign},
    {"VertTextAlign", TKind::TextAlign}, {"WordWrap", TKind::Boolean},
};
constexpr TPropertyRule RECTANGLE_PROPERTIES[] = {
    {"Fill.Color", TKind::Colour}, {"Stroke.Color", TKind::Colour},
    {"Stroke.Thickness", TKind::Number}, {"XRadius", TKind::Number}, {"YRadius", TKind::Number},
};

constexpr std::string_view ALIGN_VALUES[] = {"alNone", "alClient", "alContents", "alTop",
                                             "alBottom", "alLeft", "alRight", "alCenter"};

// Names are compared with their case, unlike style names in lookups. The result points into the
// constant tables, so it stays valid; nullptr means that the class does not have the property.
const TPropertyRule* FindRule(std::string_view className, std::string_view name)
{
    for (const auto& rule : COMMON_PROPERTIES)
        if (rule.Name == name)
            return &rule;
    if (className == "TText")
        for (const auto& rule : TEXT_PROPERTIES)
            if (rule.Name == name)
                return &rule;
    if (className == "TRectangle")
        for (const auto& rule : RECTANGLE_PROPERTIES)
            if (rule.Name == name)
                return &rule;
    return nullptr;
}

// "claBlack", "claWhite", "claNull" or "#AARRGGBB".
TAlphaColor ParseColour(const std::string& text)
{
    if (text == "claBlack")
        return TAlphaColors::Black;
    if (text == "claWhite")
        return TAlphaColors::White;
    if (text == "claNull")
        return TAlphaColors::Null;
    // Nine characters are the '#' and eight hexadecimal digits: "#80FF0000" gives 0x80FF0000, with
    // the alpha in the top byte.
    if (text.size() == 9 && text[0] == '#') {
        TAlphaColor value = 0;
        const char* last = text.data() + text.size();
        const auto [end, error] = std::from_chars(text.data() + 1, last, value, 16);
        // from_chars stops at the first character that is no digit without reporting an error, so
        // the end must be checked too: "#12G45678" would otherwise pass as 0x12.
        if (error != std::errc() || end != last)
            throw EReadError("bad colour \"" + text + "\"");
        return value;
    }
    throw EReadError("unknown colour \"" + text + "\" (expected claBlack, claWhite, claNull or #AARRGGBB)");
}

// The alternative stored here must be the one that the TStyleObject getter for the property asks
// for, or the getter raises an error.
TStyleValue ReadValue(const TPropertyRule& rule, const nlohmann::json& json)
{
    const TPropertyValue value = JsonToPropertyValue(json);
    switch (rule.Kind) {
    case TKind::Number: return AsNumber(value);
    case TKind::Boolean: return AsBoolean(value);
    case TKind::Text: return AsText(value);
    case TKind::Colour: return ParseColour(AsText(value));
    case TKind::Align:
        for (const auto name : ALIGN_VALUES)
            if (name == AsText(value))
                return AsText(value);
        throw EReadError("unknown alignment \"" + AsText(value) + "\"");
    case TKind::FontStyle: return ReadFontStyle(AsSet(value));
    case TKind::TextAlign: return ReadTextAlign(AsText(value));
    }
    // Reached only by a kind without a case above, since each case returns or throws.
    throw EReadError("unknown kind of property");
}

} // namespace

// Recursion is bounded by the nesting limit that ParseJson has already enforced on the text.
std::unique_ptr<TStyleObject> ReadStyleTree(const nlohmann::json& json, const std::string& parentPath)
{
    if (!json.is_object())
        throw EReadError(parentPath + ": a style element must be an object");
    auto node = std::make_unique<TStyleObject>();
    const auto cls = json.find("class");
    // Errors up to here name the parent, because the element's own path needs its class.
    if (cls == json.end() || !cls->is_string())
        throw EReadError(parentPath + ": a style element needs a \"class\" text");
    node->ClassName = cls->get<std::string>();
    if (node->ClassName != "TLayout" && node->ClassName != "TText" && node->ClassName != "TRectangle")
        throw EReadError(parentPath + ": unknown style class \"" + node->ClassName + "\"");
    std::string path = parentPath + "/" + node->ClassName;

    // Refuses misspelt entries: "child" for "children" would otherwise drop a whole subtree
    // silently.
    for (const auto& [key, value] : json.items()) {
        if (key != "class" && key != "properties" && key != "children")
            throw EReadError(path + ": unknown entry \"" + key + "\"");
    }
    if (const auto props = json.find("properties"); props != json.end()) {
        if (!props->is_object())
            throw EReadError(path + ": \"properties\" must be an object");
        // Read ahead of the other properties so that their errors carry the style name whatever
        // the order of the keys. The loop below still visits StyleName, which therefore ends up in
        // Properties as well.
        if (const auto name = props->find("StyleName"); name != props->end() && name->is_string()) {
            node->StyleName = name->get<std::string>();
            path += "(" + node->StyleName + ")";
        }
        for (const auto& [key, value] : props->items()) {
            const TPropertyRule* rule = FindRule(node->ClassName, key);
            if (rule == nullptr)
                throw EReadError(path + "." + key + ": unknown property of " + node->ClassName);
            try {
                node->Properties.emplace(key, ReadValue(*rule, value));
            } catch (const EReadError& e) {
                // ReadValue knows only the value, so the place is added here: a bad Color in a
                // root TText named "text" is reported under "style/TText(text).Color".
                throw EReadError(path + "." + key + ": " + e.what());
            }
        }
    }
    if (const auto children = json.find("children"); children != json.end()) {
        if (!children->is_array())
            throw EReadError(path + ": \"children\" must be a list");
        // An exception from a child passes through, and the unique_ptr owners free the part of the
        // tree built so far.
        for (const auto& child : *children)
            node->Children.push_back(ReadStyleTree(child, path));
    }
    node->Path = path;
    return node;
}

// The second "style" is the parent path of the root, and so the start of the Path of every element
// in the tree.
std::unique_ptr<TStyleObject> ReadStyleText(std::string_view text)
{
    return ReadStyleTree(ParseJson(text, "style"), "style");
}

} // namespace Fw
