#pragma once

#include "ui/Control.h"

#include <string>

namespace Fw {

// An area with no picture of its own; what it shows is drawn by its OnPaint handler. For assistive
// technology it is named by what that handler last drew (DescribePicture), noted while some
// assistive technology listens.
class TImage : public TControl {
public:
    [[nodiscard]] std::string_view ClassName() const override { return "TImage"; }

    // The canvas the control is being painted on, origin at its top-left. Only valid while the
    // control paints (inside OnPaint); raises an error at any other time.
    [[nodiscard]] TCanvas& Canvas() const;

    // Called while the control paints, after its own (empty) content.
    TPaintEvent OnPaint;

    void PaintTo(TCanvas& canvas) override;
    void SetEvent(std::string_view name, const TMethod& method) override;
    void DescribeAccessible(TAccNode& node) const override;

private:
    TCanvas* FPaintCanvas = nullptr;
    std::string FPicture;  // what the last paint drew, in words
};

} // namespace Fw
