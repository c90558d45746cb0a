// Fuzzes the style reader: any text is read into a style tree, or raises EReadError naming the
// element and the property at fault. A tree that was read is searched, and its elements' settings
// read, as the controls do when they paint.

#include "fuzz/FuzzCheck.h"
#include "ui/StyleReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzCheck::ReadsOrRaisesReadError([&] {
        const auto root = Fw::ReadStyleText({reinterpret_cast<const char*>(data), size});
        for (const auto* name : {"labelstyle", "buttonstyle", "backgroundstyle", "text", "background", "focus"}) {
            const Fw::TStyleObject* element = root->FindStyleResource(name);
            if (element == nullptr)
                continue;
            (void)element->Color("Color", 0);
            (void)element->Color("Fill.Color", 0);
            (void)element->Color("Stroke.Color", 0);
            (void)element->Number("Font.Size", 0);
            (void)element->Number("Stroke.Thickness", 0);
            (void)element->Number("XRadius", 0);
            (void)element->Text("Font.Family");
        }
    });
    return 0;
}
