/*
 * Parses the readers' JSON text and converts single values to property values, turning the
 * parser's exceptions into EReadError.
 */
#include "ui/JsonReading.h"

#include "core/Exceptions.h"
#include "ui/StyleReader.h"

#include <string>

namespace Fw {

nlohmann::json ParseJson(std::string_view text, std::string_view what)
{
    // The parser calls this as it goes, so text nested too deep is refused during the parse and
    // not after a full tree is built.
    const auto limitDepth = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > MAX_NESTING)
            throw EReadError("nested more than " + std::to_string(MAX_NESTING) + " levels deep");
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), limitDepth);
    } catch (const nlohmann::json::parse_error& e) {
        // This handler must precede the one for its base class, as only parse_error carries the
        // byte position.
        throw EReadError(std::string(what) + ": malformed text at byte " + std::to_string(e.byte)
                         + ": " + e.what());
    } catch (const nlohmann::json::exception& e) {
        // The parser's other faults in the text, such as a number beyond the range of a double.
        throw EReadError(std::string(what) + ": malformed text: " + e.what());
    } catch (const EReadError& e) {
        throw EReadError(std::string(what) + ": " + e.what());
    }
}

TPropertyValue JsonToPropertyValue(const nlohmann::json& json)
{
    if (json.is_boolean())
        return json.get<bool>();
    // Integers become doubles as well, so 12 arrives as 12.0.
    if (json.is_number())
        return json.get<double>();
    if (json.is_string())
        return json.get<std::string>();
    if (json.is_array()) {
        // An empty list is accepted, but one item that is not a text fails the whole list.
        std::vector<std::string> names;
        for (const auto& item : json) {
            if (!item.is_string())
                throw EReadError("a list may hold only names");
            names.push_back(item.get<std::string>());
        }
        return names;
    }
    if (json.is_object())
        return TStyleTree(ReadStyleTree(json, "style"));
    // Reached by a JSON null, for example.
    throw EReadError("expected a number, true or false, a text, a list of names or a style");
}

} // namespace Fw
