#include "ui/Image.h"

#include "core/Exceptions.h"

namespace Fw {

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
    struct TPaintScope {
        TCanvas*& Slot;
        ~TPaintScope() { Slot = nullptr; }
    } scope{FPaintCanvas};
    FPaintCanvas = &canvas;
    OnPaint(this, canvas, LocalRect());
}

void TImage::SetEvent(std::string_view name, const TMethod& method)
{
    if (name == "OnPaint")
        OnPaint = EventOf<TPaintEvent>(method, name);
    else
        TControl::SetEvent(name, method);
}

} // namespace Fw
