/*
 * Lets an OnPaint handler draw the image and keeps a description of the picture for assistive
 * technology. While something listens, the handler draws through a forwarding canvas that notes
 * each bitmap, and a changed note is reported as a new name. Otherwise it draws straight on the
 * canvas it was given, and the stored description stays as it was.
 */
#include "ui/Image.h"

#include "core/Exceptions.h"
#include "ui/Form.h"
#include "ui/PictureDescription.h"

#include <utility>

namespace Fw {

namespace {

// A canvas that passes everything on to another and notes, in words, the last bitmap drawn.
class TPictureNotes : public TCanvas {
public:
    explicit TPictureNotes(TCanvas& canvas) : FCanvas(canvas) {}

    [[nodiscard]] const std::string& Picture() const { return FPicture; }

    void Save() override { FCanvas.Save(); }
    void Restore() override { FCanvas.Restore(); }
    void Translate(float dx, float dy) override { FCanvas.Translate(dx, dy); }
    void IntersectClip(const TRectF& rect) override { FCanvas.IntersectClip(rect); }
    void FillRect(const TRectF& rect, TAlphaColor color, float radius) override { FCanvas.FillRect(rect, color, radius); }
    void StrokeRect(const TRectF& rect, TAlphaColor color, float thickness, float radius) override
    {
        FCanvas.StrokeRect(rect, color, thickness, radius);
    }
    void FillText(const TRectF& rect, std::string_view text, const TFontSpec& font, TAlphaColor color,
                  const TTextLayout& layout) override
    {
        FCanvas.FillText(rect, text, font, color, layout);
    }
    void DrawBitmap(const TBitmap& bitmap, const TRectF& source, const TRectF& dest, float opacity,
                    bool highSpeed) override
    {
        FCanvas.DrawBitmap(bitmap, source, dest, opacity, highSpeed);
        // Each bitmap replaces the note, so after two draws the second remains. It stays empty if
        // the handler draws no bitmap.
        FPicture = DescribePicture(bitmap);
    }

private:
    TCanvas& FCanvas;
    std::string FPicture;
};

} // namespace

TCanvas& TImage::Canvas() const
{
    if (FPaintCanvas == nullptr)
        throw Exception(Name() + ": the canvas can only be used while the control paints");
    return *FPaintCanvas;
}

void TImage::PaintTo(TCanvas& canvas)
{
    if (!OnPaint)
        return;
    // Clears FPaintCanvas on every way out, also when the handler throws; otherwise Canvas() would
    // return a canvas whose paint is over.
    struct TPaintScope {
        TCanvas*& Slot;
        ~TPaintScope() { Slot = nullptr; }
    } scope{FPaintCanvas};
    // What the handler draws is noted only while assistive technology listens: it costs a look at
    // every pixel of the picture.
    if (FForm == nullptr || !FForm->Accessibility().Listening()) {
        FPaintCanvas = &canvas;
        OnPaint(this, canvas, LocalRect());
        return;
    }
    TPictureNotes notes(canvas);
    // Canvas() and the handler's argument are the same noting canvas, so bitmaps drawn through
    // either are seen.
    FPaintCanvas = &notes;
    OnPaint(this, notes, LocalRect());
    // A repaint with the same description reports nothing. FPicture is replaced before the report,
    // so a node described during it has the new name.
    if (notes.Picture() != FPicture) {
        const std::string old = std::exchange(FPicture, notes.Picture());
        FForm->Accessibility().NameChanged(*this, old);
    }
}

void TImage::DescribeAccessible(TAccNode& node) const
{
    TControl::DescribeAccessible(node);
    // Empty until a paint with a listener has noted a bitmap.
    node.Name = FPicture;
}

void TImage::SetEvent(std::string_view name, const TMethod& method)
{
    if (name == "OnPaint")
        OnPaint = EventOf<TPaintEvent>(method, name);
    else
        TControl::SetEvent(name, method);
}

} // namespace Fw
