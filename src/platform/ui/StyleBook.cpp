/*
 * Looks style names up in one tree, which setting Resource replaces whole; text that ReadStyleText
 * rejects throws before the assignment, leaving the old tree.
 */
#include "ui/StyleBook.h"

#include "ui/StyleReader.h"

namespace Fw {

const TStyleObject* TStyleBook::FindStyle(std::string_view name) const
{
    return FRoot ? FRoot->FindStyleResource(name) : nullptr;
}

void TStyleBook::SetProperty(std::string_view name, const TPropertyValue& value)
{
    if (name == "Resource")
        FRoot = std::holds_alternative<std::string>(value) ? ReadStyleText(AsText(value)) : AsStyleTree(value);
    else
        TComponent::SetProperty(name, value);
}

} // namespace Fw
