#pragma once

// The parts of a stored form description picked by name, so that a test names the control it
// changes and keeps working whatever order the description stores its children in.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace TestDescriptions {

// Whether `child` is named `name`; a child without a name (a broken description) is named nothing.
inline bool IsNamed(const nlohmann::json& child, const std::string& name)
{
    const auto found = child.find("name");
    return found != child.end() && *found == name;
}

// The child of `description` named `name`. A description without it is a fault of the test.
inline nlohmann::json& Child(nlohmann::json& description, const std::string& name)
{
    for (auto& child : description.at("children"))
        if (IsNamed(child, name))
            return child;
    throw std::logic_error("the description has no child named " + name);
}

// Removes the child of `description` named `name`.
inline void RemoveChild(nlohmann::json& description, const std::string& name)
{
    auto& children = description.at("children");
    for (auto it = children.begin(); it != children.end(); ++it)
        if (IsNamed(*it, name)) {
            children.erase(it);
            return;
        }
    throw std::logic_error("the description has no child named " + name);
}

} // namespace TestDescriptions
