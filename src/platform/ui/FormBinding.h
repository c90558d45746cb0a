#pragma once

#include "ui/Component.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Fw {

class TForm;

// What a form class publishes for its stored description: fields that the description fills with
// the components it creates, by name and class, and methods that it binds events to by name.
class TFormBinding {
public:
    // Names a field for the description to fill with the component of that name and class.
    template <class T>
    void PublishField(std::string name, T*& field)
    {
        FFields.push_back({std::move(name), [&field](TComponent* component) {
                               field = dynamic_cast<T*>(component);
                               return field != nullptr;
                           }});
    }
    // Names a method for the description to bind events to.
    void PublishMethod(std::string name, TMethod method);

    // The method published as `name`; nullptr if there is none.
    [[nodiscard]] const TMethod* FindMethod(std::string_view name) const;

    // Fills every published field of `form` from its components. Raises EReadError naming the
    // field that the description lacks or makes of another class.
    void BindFields(const TForm& form) const;

private:
    struct TPublishedField {
        std::string Name;
        std::function<bool(TComponent*)> Bind;
    };
    struct TPublishedMethod {
        std::string Name;
        TMethod Method;
    };

    std::vector<TPublishedField> FFields;
    std::vector<TPublishedMethod> FMethods;
};

} // namespace Fw
