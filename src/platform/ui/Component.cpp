/*
 * Checks the values and names that a form description supplies. Each typed read accepts just its
 * own alternative of the variant and raises EReadError for another, and the TComponent setters end
 * the chain of overrides by rejecting the name.
 */
#include "ui/Component.h"

#include "core/Exceptions.h"

namespace Fw {

namespace {

// Nothing is converted: true is not read as the number 1. The reference points into `value`, which
// must outlive it.
template <class T>
const T& Expect(const TPropertyValue& value, const char* what)
{
    if (const auto* v = std::get_if<T>(&value))
        return *v;
    throw EReadError(std::string("expected ") + what);
}

} // namespace

double AsNumber(const TPropertyValue& value) { return Expect<double>(value, "a number"); }

int AsInteger(const TPropertyValue& value)
{
    const double number = AsNumber(value);
    // The range test comes first because converting a double that int cannot hold is undefined;
    // its negated form also rejects NaN. 2.5 fails the second test, as it truncates to 2.
    if (!(number >= -1'000'000 && number <= 1'000'000) || number != static_cast<int>(number))
        throw EReadError("expected a whole number between -1000000 and 1000000");
    return static_cast<int>(number);
}

bool AsBoolean(const TPropertyValue& value) { return Expect<bool>(value, "true or false"); }
const std::string& AsText(const TPropertyValue& value) { return Expect<std::string>(value, "a text"); }

const std::vector<std::string>& AsSet(const TPropertyValue& value)
{
    return Expect<std::vector<std::string>>(value, "a list of names");
}

const TStyleTree& AsStyleTree(const TPropertyValue& value)
{
    return Expect<TStyleTree>(value, "a style tree");
}

void RaiseUnknownProperty(std::string_view className, std::string_view name)
{
    throw EReadError("unknown property \"" + std::string(name) + "\" of class " + std::string(className));
}

void RaiseWrongHandlerType(std::string_view eventName)
{
    throw EReadError("the method bound to " + std::string(eventName) + " has the wrong parameters");
}

void TComponent::SetProperty(std::string_view name, const TPropertyValue& /*value*/)
{
    // Reached when no derived class knew the name; ClassName is virtual, so the message names the
    // actual class.
    RaiseUnknownProperty(ClassName(), name);
}

void TComponent::SetEvent(std::string_view name, const TMethod& /*method*/)
{
    throw EReadError("unknown event \"" + std::string(name) + "\" of class " + std::string(ClassName()));
}

} // namespace Fw
