/*
 * Times two ways of filling one bitmap and shows the outcome. The constructor publishes the form's
 * fields and handlers under their names. FormCreate makes the bitmap, a click fills it twice and
 * the paint handler draws it, until FormDestroy frees it; clicks and paints use it unchecked, so
 * they must fall between those two calls.
 */
#include "app/frmMain.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "gfx/UnmapGuard.h"

#include <string>

namespace frmMain {

TForm1* Form1 = nullptr;

namespace {

constexpr std::string_view TIME_PATTERN = "hh:nn:ss zzz";

void MapForWriting(Fw::TBitmap& bmp, Fw::TBitmapData& BmpData)
{
    // Turns a false from Map into an exception, so that the fills need no check of their own
    // before they use BmpData.
    if (!bmp.Map(Fw::TMapAccess::maWrite, BmpData))
        throw Fw::EBitmapError("Cannot map the " + Fw::IntToStr(bmp.Width()) + " x " + Fw::IntToStr(bmp.Height())
                               + " work bitmap for writing");
}

// One result line: the start time, two spaces, the end time. The end time is read only after
// the start time has been formatted.
std::string ResultLine(Fw::TDateTime start)
{
    std::string line = Fw::FormatDateTime(TIME_PATTERN, start);
    line += "  ";
    line += Fw::FormatDateTime(TIME_PATTERN, Fw::GetTime());
    return line;
}

} // namespace

TForm1::TForm1()
{
    PublishField("Image1", Image1);
    PublishField("btnStart", btnStart);
    PublishField("Label1", Label1);
    PublishField("Label2", Label2);
    PublishField("StyleBook2", StyleBook2);
    // The lambdas capture the form itself, so a published handler may be called only while the
    // form lives.
    PublishMethod("btnStartClick", Fw::TNotifyEvent([this](Fw::TObject* s) { btnStartClick(s); }));
    PublishMethod("FormCreate", Fw::TNotifyEvent([this](Fw::TObject* s) { FormCreate(s); }));
    PublishMethod("Image1Paint", Fw::TPaintEvent([this](Fw::TObject* s, Fw::TCanvas& c, const Fw::TRectF& r) {
                      Image1Paint(s, c, r);
                  }));
    PublishMethod("FormDestroy", Fw::TNotifyEvent([this](Fw::TObject* s) { FormDestroy(s); }));
}

TForm1::~TForm1() = default;

std::string_view TForm1::Description() const
{
    return FORM_DESCRIPTION;
}

[[gnu::noinline]] void FillByDirectWrites(Fw::TBitmap& bmp, Fw::TBitmapData& BmpData)
{
    for (std::int32_t n = 1; n <= PASSES; ++n) {
        MapForWriting(bmp, BmpData);
        // Made right after the mapping, so that an exception in the loops cannot leave the bitmap
        // mapped.
        const Fw::TUnmapGuard unmapOnError(bmp, BmpData);
        const std::int32_t height = bmp.Height();
        for (std::int32_t Y = 0; Y <= height - 1; ++Y) {
            // Pitch counts bytes and the index counts 32-bit words: with a pitch of 2560, row 2
            // starts at word 2 * 640 = 1280. Going by the pitch, not the width, steps over any
            // padding at a row's end.
            const std::int32_t YAddr = Y * (BmpData.Pitch / 4);
            const std::int32_t width = bmp.Width();
            for (std::int32_t X = 0; X <= width - 1; ++X)
                (*static_cast<PDWordArray>(BmpData.Data))[YAddr + X] = FILL_COLOR;
        }
        bmp.Unmap(BmpData);
    }
}

[[gnu::noinline]] void FillBySetPixel(Fw::TBitmap& bmp, Fw::TBitmapData& BmpData)
{
    MapForWriting(bmp, BmpData);
    const Fw::TUnmapGuard unmapOnError(bmp, BmpData);
    for (std::int32_t n = 1; n <= PASSES; ++n) {
        const std::int32_t height = bmp.Height();
        for (std::int32_t Y = 0; Y <= height - 1; ++Y) {
            const std::int32_t width = bmp.Width();
            for (std::int32_t X = 0; X <= width - 1; ++X)
                BmpData.SetPixel(X, Y, FILL_COLOR);
        }
    }
    bmp.Unmap(BmpData);
}

void TForm1::btnStartClick(Fw::TObject* /*Sender*/)
{
    Fw::TBitmapData BmpData;

    const Fw::TDateTime c1 = Fw::GetTime();
    FillByDirectWrites(*FBmp, BmpData);
    // ResultLine reads the end time while the argument is built, before SetText runs, so the
    // label's own work is not timed.
    Label1->SetText(ResultLine(c1));

    // A fresh start time, taken after Label1 is set, keeps that update out of the second interval
    // too.
    const Fw::TDateTime c2 = Fw::GetTime();
    FillBySetPixel(*FBmp, BmpData);
    Label2->SetText(ResultLine(c2));

    // The row pitch the maps reported, set once both timed intervals are over.
    SetCaption(Fw::IntToStr(BmpData.Pitch));
    Image1->Repaint();
}

void TForm1::FormCreate(Fw::TObject* /*Sender*/)
{
    FBmp = std::make_unique<Fw::TBitmap>(BMP_WIDTH, BMP_HEIGHT);
}

void TForm1::Image1Paint(Fw::TObject* /*Sender*/, Fw::TCanvas& /*Canvas*/, const Fw::TRectF& /*ARect*/)
{
    constexpr Fw::TRectF WHOLE_BITMAP{0, 0, BMP_WIDTH, BMP_HEIGHT};
    // Source and target are the same rectangle, so the bitmap is drawn unscaled in canvas units.
    Image1->Canvas().DrawBitmap(*FBmp, WHOLE_BITMAP, WHOLE_BITMAP, 1.0f, false);
}

void TForm1::FormDestroy(Fw::TObject* /*Sender*/)
{
    FBmp.reset();
}

} // namespace frmMain
