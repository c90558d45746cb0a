#pragma once

#include "gfx/Bitmap.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/StyleBook.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace frmMain {

// Size of the work bitmap in pixels.
constexpr int BMP_WIDTH = 640;
constexpr int BMP_HEIGHT = 480;

// Mapped pixel memory seen as 32-bit words: a signed, zero-based index with no bound.
using TDWordArray = std::uint32_t[];
using PDWordArray = TDWordArray*;

// The colour both fills store: red at half opacity.
constexpr Fw::TAlphaColor FILL_COLOR = 0x80FF0000;
// Full passes over the bitmap that each fill makes.
constexpr std::int32_t PASSES = 100;

// The main window: a start button that times two ways of filling the work bitmap, two labels
// that report them, and an image area that shows the bitmap.
class TForm1 : public Fw::TForm {
public:
    TForm1();
    ~TForm1() override;

    Fw::TImage* Image1 = nullptr;
    Fw::TButton* btnStart = nullptr;
    Fw::TLabel* Label1 = nullptr;
    Fw::TLabel* Label2 = nullptr;
    Fw::TStyleBook* StyleBook2 = nullptr;
    // The work bitmap: made by FormCreate, freed by FormDestroy, owned by the form alone.
    std::unique_ptr<Fw::TBitmap> FBmp;

    void btnStartClick(Fw::TObject* Sender);
    void FormCreate(Fw::TObject* Sender);
    void Image1Paint(Fw::TObject* Sender, Fw::TCanvas& Canvas, const Fw::TRectF& ARect);
    void FormDestroy(Fw::TObject* Sender);

    [[nodiscard]] std::string_view ClassName() const override { return "TForm1"; }
    [[nodiscard]] std::string_view Description() const override;
};

// The main window once the application has created it.
extern TForm1* Form1;

// The two timed fills of a run, kept out of line so that benchmarks time the very code the
// button runs. Each fills every pixel of `bmp` with FILL_COLOR, PASSES times: the first by one
// plain 32-bit store per pixel, mapping and unmapping for each pass; the second by one SetPixel
// call per pixel inside a single mapping. `BmpData` is the run's mapping record. Both raise
// EBitmapError if the bitmap cannot be mapped, and leave it unmapped on every way out.
void FillByDirectWrites(Fw::TBitmap& bmp, Fw::TBitmapData& BmpData);
void FillBySetPixel(Fw::TBitmap& bmp, Fw::TBitmapData& BmpData);

// The form's stored description, embedded at build time.
extern const std::string_view FORM_DESCRIPTION;

} // namespace frmMain
