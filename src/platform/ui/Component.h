#pragma once

#include "gfx/Canvas.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Fw {

// Root of everything that can be an event's sender.
class TObject {
public:
    virtual ~TObject() = default;
    // The class name as a description names it ("TButton").
    [[nodiscard]] virtual std::string_view ClassName() const = 0;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TPaintEvent = std::function<void(TObject* Sender, TCanvas& Canvas, const TRectF& ARect)>;
using TMethod = std::variant<TNotifyEvent, TPaintEvent>;

class TStyleObject;
// A style tree as a description holds it in place (an object): read and checked already.
using TStyleTree = std::shared_ptr<const TStyleObject>;

// A value read for a property from a stored description: a number, a flag, a text (also names
// of methods, components and enumeration values), a set of names, or a style tree.
using TPropertyValue = std::variant<double, bool, std::string, std::vector<std::string>, TStyleTree>;

// Typed reads of a property value; each raises EReadError ("expected a number") on a mismatch.
[[nodiscard]] double AsNumber(const TPropertyValue& value);
[[nodiscard]] int AsInteger(const TPropertyValue& value);
[[nodiscard]] bool AsBoolean(const TPropertyValue& value);
[[nodiscard]] const std::string& AsText(const TPropertyValue& value);
[[nodiscard]] const std::vector<std::string>& AsSet(const TPropertyValue& value);
[[nodiscard]] const TStyleTree& AsStyleTree(const TPropertyValue& value);
// Raises EReadError saying that `name` is not a property of `className`.
[[noreturn]] void RaiseUnknownProperty(std::string_view className, std::string_view name);

class TForm;

// Something that a form description can create: it has a name and properties.
class TComponent : public TObject {
public:
    [[nodiscard]] const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    // Sets a property read from a description. Raises EReadError for an unknown name or a value
    // of the wrong kind; the reader adds which entry it was.
    virtual void SetProperty(std::string_view name, const TPropertyValue& value);
    // Binds an event (OnClick, OnPaint, ...) to a method of the form.
    virtual void SetEvent(std::string_view name, const TMethod& method);
    // Called once the whole description has been read.
    virtual void Loaded() {}

    [[nodiscard]] TForm* Form() const { return FForm; }
    void SetForm(TForm* form) { FForm = form; }

protected:
    TForm* FForm = nullptr;

private:
    std::string FName;
};

// Raises EReadError saying that the method bound to `eventName` has the wrong parameters.
[[noreturn]] void RaiseWrongHandlerType(std::string_view eventName);

// The handler in `method` if it has the type the event needs; raises EReadError otherwise.
template <class TEvent>
TEvent EventOf(const TMethod& method, std::string_view eventName)
{
    if (const auto* handler = std::get_if<TEvent>(&method))
        return *handler;
    RaiseWrongHandlerType(eventName);
}

} // namespace Fw
