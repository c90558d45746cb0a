#pragma once

#include "ui/Component.h"
#include "ui/StyleObject.h"

#include <memory>

namespace Fw {

// Holds a style tree (its Resource) that the form's styled controls look their styles up in.
class TStyleBook : public TComponent {
public:
    [[nodiscard]] std::string_view ClassName() const override { return "TStyleBook"; }

    // The style of that name, ignoring ASCII case; nullptr if the book has none.
    [[nodiscard]] const TStyleObject* FindStyle(std::string_view name) const;
    [[nodiscard]] const TStyleObject* Root() const { return FRoot.get(); }

    // "Resource": the style tree, in place or as its stored text.
    void SetProperty(std::string_view name, const TPropertyValue& value) override;

private:
    TStyleTree FRoot;
};

} // namespace Fw
