/*
 * Turns a JSON description into a form's name, components, property values and event handlers. The
 * text is parsed whole, then the root's name, keys and class are checked before the form is
 * touched. Each child is then created, named, added to the form and given its properties in turn;
 * the form's own properties and the call of Loaded come last. Errors leave as EReadError, and what
 * was added before one stays in the form, since nothing is rolled back here.
 */
#include "ui/FormReader.h"

#include "core/Exceptions.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Image.h"
#include "ui/JsonReading.h"
#include "ui/Label.h"
#include "ui/StyleBook.h"

#include <memory>
#include <string>

namespace Fw {

namespace {

using json = nlohmann::json;

// The match is exact and case-sensitive. An unknown class gives nullptr rather than an error,
// because the caller knows the object's name for the message.
std::unique_ptr<TComponent> CreateComponent(std::string_view className)
{
    if (className == "TButton")
        return std::make_unique<TButton>();
    if (className == "TLabel")
        return std::make_unique<TLabel>();
    if (className == "TImage")
        return std::make_unique<TImage>();
    if (className == "TStyleBook")
        return std::make_unique<TStyleBook>();
    return nullptr;
}

// Only refuses surplus keys, so that a misspelt one such as "propertys" is reported instead of
// ignored; missing keys are left to ReadName and ReadClass.
void CheckKeys(const json& object, const std::string& entry, bool mayHaveChildren)
{
    for (const auto& [key, value] : object.items())
        if (key != "name" && key != "class" && key != "properties" && !(mayHaveChildren && key == "children"))
            throw EReadError(entry + ": unknown entry \"" + key + "\"");
}

// A name is an identifier: every error message about the object starts with it, so it must not
// hold characters that a message box cannot show (a NUL byte would end the message there).
bool IsIdentifier(const std::string& name)
{
    // Compares plain ASCII ranges, so the result does not depend on the locale and the bytes of
    // accented letters are refused. "Label_1" passes, while "1Label" fails on its first character.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name[0]))
        return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

std::string ReadName(const json& object, const std::string& where)
{
    const auto name = object.find("name");
    // The end test must come first, since the iterator may be dereferenced only if the key was
    // found.
    if (name == object.end() || !name->is_string() || name->get<std::string>().empty())
        throw EReadError(where + ": an object needs a non-empty \"name\" text");
    if (!IsIdentifier(name->get<std::string>()))
        throw EReadError(where + ": a name is made of letters, digits and underscores and does not start with a digit");
    return name->get<std::string>();
}

std::string ReadClass(const json& object, const std::string& entry)
{
    const auto cls = object.find("class");
    if (cls == object.end() || !cls->is_string())
        throw EReadError(entry + ": the object needs a \"class\" text");
    return cls->get<std::string>();
}

void ReadProperties(TComponent& component, const json& object, const TForm& form, const std::string& entry)
{
    const auto props = object.find("properties");
    // Properties are optional; without them the component keeps its defaults.
    if (props == object.end())
        return;
    if (!props->is_object())
        throw EReadError(entry + ": \"properties\" must be an object");
    for (const auto& [key, value] : props->items()) {
        const std::string where = entry + "." + key;
        try {
            // True only for a match at position 0, so this is a prefix test: "OnPaint" is bound as
            // an event, "Font.Size" is set as a value.
            if (key.rfind("On", 0) == 0) {
                if (!value.is_string())
                    throw EReadError("expected the name of a method");
                const auto handler = value.get<std::string>();
                const TMethod* method = form.FindMethod(handler);
                if (method == nullptr)
                    throw EReadError("unknown handler \"" + handler + "\"");
                component.SetEvent(key, *method);
            } else {
                component.SetProperty(key, JsonToPropertyValue(value));
            }
        } catch (const EReadError& e) {
            // The errors thrown above and by the setters do not say where they arose, so the path
            // is put in front here, as in "Form1.Image1.OnPaint: unknown handler ...".
            throw EReadError(where + ": " + e.what());
        }
    }
}

} // namespace

void TFormReader::Read(TForm& form, std::string_view description)
{
    // Stands at the head of messages until the form's own name has been read.
    const std::string what = "form description of " + std::string(form.ClassName());
    const json root = ParseJson(description, what);
    if (!root.is_object())
        throw EReadError(what + ": the description must be an object");

    const std::string formName = ReadName(root, what);
    // Only the root may have "children"; the same check on a child passes false, so the component
    // tree is one level deep.
    CheckKeys(root, formName, true);
    const std::string formClass = ReadClass(root, formName);
    if (formClass != form.ClassName())
        throw EReadError(formName + ": the description is of class \"" + formClass + "\", not "
                         + std::string(form.ClassName()));
    form.SetName(formName);

    // Children come first so that the form's own properties may refer to them.
    if (const auto children = root.find("children"); children != root.end()) {
        if (!children->is_array())
            throw EReadError(formName + ": \"children\" must be a list");
        std::size_t index = 0;
        for (const auto& child : *children) {
            // Locates a child that has no valid name yet; the first is "Form1.children[0]". Once
            // the name is read, entry takes over.
            const std::string where = formName + ".children[" + std::to_string(index++) + "]";
            if (!child.is_object())
                throw EReadError(where + ": each child must be an object");
            const std::string name = ReadName(child, where);
            const std::string entry = formName + "." + name;
            CheckKeys(child, entry, false);
            // The child is not in the form yet, so a hit here is an earlier one. The form's own
            // name is taken too.
            if (name == formName || form.FindComponent(name) != nullptr)
                throw EReadError(entry + ": the name is used twice");
            const std::string className = ReadClass(child, entry);
            auto component = CreateComponent(className);
            if (!component)
                throw EReadError(entry + ": unknown class \"" + className + "\"");
            component->SetName(name);
            // The reference is taken before the move empties the pointer; moving a unique_ptr does
            // not move the object itself.
            TComponent& added = *component;
            form.AddComponent(std::move(component));
            ReadProperties(added, child, form, entry);
        }
    }
    ReadProperties(form, root, form, formName);
    form.Loaded();
}

} // namespace Fw
