// Fuzzes the form reader with the program's own form class: any text as the description of
// TForm1 is read, or raises EReadError naming what is wrong.

#include "app/frmMain.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class TFuzzedForm1 : public frmMain::TForm1 {
public:
    explicit TFuzzedForm1(std::string_view description) : FDescription(description) {}
    [[nodiscard]] std::string_view Description() const override { return FDescription; }

private:
    std::string_view FDescription;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzedForm1 form({reinterpret_cast<const char*>(data), size});
    FuzzCheck::ReadsOrRaisesReadError([&] { form.ReadDescription(); });
    return 0;
}
