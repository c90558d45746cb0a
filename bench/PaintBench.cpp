// Painting the window on the headless backend: the form is built from its real description by
// the application object, a run is started by a click on the button, and then the whole window
// and the image area alone are painted again and again.

#include "app/frmMain.h"
#include "backends/HeadlessPlatform.h"
#include "core/Exceptions.h"
#include "ui/Application.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

using frmMain::BMP_HEIGHT;
using frmMain::BMP_WIDTH;

constexpr Fw::TRectF WHOLE_BITMAP{0, 0, BMP_WIDTH, BMP_HEIGHT};

// The window after one run, as the user sees it once the run has returned.
Fw::THeadlessWindow& WindowAfterRun()
{
    auto backend = Fw::CreateHeadlessBackend();
    Fw::THeadlessBackend& headless = *backend;
    Fw::Application.UseBackend(std::move(backend));
    Fw::Application.Initialize();
    Fw::Application.CreateForm(frmMain::Form1);
    Fw::Application.CreateForms();
    Fw::Application.ShowMainForm();
    Fw::THeadlessWindow* window = headless.LastWindow();
    if (window == nullptr || frmMain::Form1 == nullptr)
        throw Fw::EPlatformError("The main window was not created");
    window->PaintNow();

    const Fw::TRectF button = frmMain::Form1->btnStart->BoundsRect();
    const std::string before = frmMain::Form1->Label2->Text();
    window->Click((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
    if (frmMain::Form1->Label2->Text() == before || !headless.Messages.empty())
        throw Fw::EPlatformError("A click on the button did not complete a run");
    window->PaintNow();
    return *window;
}

// 4. A full repaint of the window: background, button, labels and the image area.
void WindowRepaint(benchmark::State& state, Fw::THeadlessWindow* window)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(window->PaintNow().Pixels());
}

// The repaint that follows a run: the bitmap's pixels have changed, so the canvas first brings
// its drawing copy up to date. The unmap marks the pixels changed, as a run's last unmap does.
void RepaintAfterChange(benchmark::State& state, Fw::THeadlessWindow* window)
{
    Fw::TBitmap& bmp = *frmMain::Form1->FBmp;
    Fw::TBitmapData BmpData;
    for (auto _ : state) {
        if (!bmp.Map(Fw::TMapAccess::maWrite, BmpData)) {
            state.SkipWithError("Map failed");
            break;
        }
        bmp.Unmap(BmpData);
        benchmark::DoNotOptimize(window->PaintNow().Pixels());
    }
}

// The image area alone: the call Image1Paint makes, into a target of the image area's size.
void ImageArea(benchmark::State& state)
{
    const auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(BMP_WIDTH, BMP_HEIGHT);
    const Fw::TBitmap& bmp = *frmMain::Form1->FBmp;
    for (auto _ : state) {
        target->Canvas().DrawBitmap(bmp, WHOLE_BITMAP, WHOLE_BITMAP, 1.0f, false);
        benchmark::DoNotOptimize(target->Pixels());
    }
}

// A result line alone: the text of Label1 after the run, laid out and drawn as the label draws it,
// into a target of the label's size.
void ResultLine(benchmark::State& state)
{
    const auto target = Fw::CreateSystemRenderer()->CreateRenderTarget(337, 15);
    const Fw::TLabel& label = *frmMain::Form1->Label1;
    const std::string text = label.Text();
    const Fw::TFontSpec font = label.ResultingFont();
    const Fw::TTextLayout layout = label.ResultingTextSettings();
    for (auto _ : state) {
        target->Canvas().FillText({0, 0, 337, 15}, text, font, Fw::TAlphaColors::Black, layout);
        benchmark::DoNotOptimize(target->Pixels());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        Fw::THeadlessWindow& window = WindowAfterRun();
        benchmark::RegisterBenchmark("WindowRepaint", WindowRepaint, &window)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("RepaintAfterChange", RepaintAfterChange, &window)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("ImageArea", ImageArea)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("ResultLine", ResultLine)->Unit(benchmark::kMicrosecond);
        // The same window on scaled screens: everything is drawn at device resolution, the image
        // area filtered up to 640 s x 480 s device pixels.
        const Fw::TWindowParams params{"Form1", window.ClientWidth, window.ClientHeight, 0, 0, "TForm1", {}};
        const auto renderer = Fw::CreateSystemRenderer();
        Fw::THeadlessWindow scaled15(params, frmMain::Form1->Window(), *renderer, 1.5f);
        Fw::THeadlessWindow scaled2(params, frmMain::Form1->Window(), *renderer, 2.0f);
        for (auto* each : {&scaled15, &scaled2}) {
            // Named without a '/', which the report reads as the start of an argument.
            const std::string suffix = each == &scaled2 ? "AtScale2" : "AtScale1.5";
            benchmark::RegisterBenchmark(("WindowRepaint" + suffix).c_str(), WindowRepaint, each)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("RepaintAfterChange" + suffix).c_str(), RepaintAfterChange, each)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        Fw::Application.DestroyForms();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "paint bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
