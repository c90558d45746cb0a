/*
 * Holds what a form class publishes by name, and joins it to the components and events of its
 * description. Methods are looked up while events are bound; fields can be filled only once the
 * form has its components.
 */
#include "ui/FormBinding.h"

#include "core/Exceptions.h"
#include "ui/Form.h"

namespace Fw {

void TFormBinding::PublishMethod(std::string name, TMethod method)
{
    FMethods.push_back({std::move(name), std::move(method)});
}

const TMethod* TFormBinding::FindMethod(std::string_view name) const
{
    // The first of two equal names wins. The result points into the vector, so a later
    // PublishMethod may invalidate it.
    for (const auto& method : FMethods)
        if (method.Name == name)
            return &method.Method;
    return nullptr;
}

void TFormBinding::BindFields(const TForm& form) const
{
    for (const auto& field : FFields) {
        TComponent* component = form.FindComponent(field.Name);
        if (component == nullptr)
            throw EReadError(form.Name() + "." + field.Name + ": the form declares it but the description has no such object");
        if (!field.Bind(component))
            throw EReadError(form.Name() + "." + field.Name + ": the description makes it a "
                             + std::string(component->ClassName()) + ", which the form's field cannot hold");
    }
}

} // namespace Fw
