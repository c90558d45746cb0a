#include "backends/headless/HeadlessBackend.h"

#include "core/Exceptions.h"

#include <cmath>

namespace Fw {

THeadlessWindow::THeadlessWindow(const TWindowParams& params, IWindowEvents& events, IRenderer& renderer,
                                 float scale)
    : Caption(params.Caption), ClientWidth(params.ClientWidth), ClientHeight(params.ClientHeight), FEvents(events),
      FRenderer(renderer), FScale(scale)
{
}

TRenderTarget& THeadlessWindow::PaintNow()
{
    const int width = static_cast<int>(std::lround(ClientWidth * FScale));
    const int height = static_cast<int>(std::lround(ClientHeight * FScale));
    if (!FTarget || FTarget->Width() != width || FTarget->Height() != height)
        FTarget = FRenderer.CreateRenderTarget(width, height, FScale);
    NeedsPaint = false;
    ++Paints;
    FEvents.Paint(FTarget->Canvas(), static_cast<float>(ClientWidth), static_cast<float>(ClientHeight));
    FEvents.Presented();
    return *FTarget;
}

void THeadlessWindow::Resize(int width, int height)
{
    ClientWidth = width;
    ClientHeight = height;
    NeedsPaint = true;
}

void THeadlessWindow::MouseMove(float x, float y)
{
    FEvents.MouseEvent({TMouseEvent::TKind::Move, TMouseButton::Left, x, y, 0});
}

void THeadlessWindow::Click(float x, float y, TShiftState shift)
{
    MouseMove(x, y);
    FEvents.MouseEvent({TMouseEvent::TKind::Down, TMouseButton::Left, x, y, shift});
    FEvents.MouseEvent({TMouseEvent::TKind::Up, TMouseButton::Left, x, y, shift});
}

void THeadlessWindow::Key(TKey key, TShiftState shift)
{
    FEvents.KeyDown({key, shift, false});
}

std::unique_ptr<IWindowHost> THeadlessBackend::CreateWindow(const TWindowParams& params, IWindowEvents& events)
{
    FRenderer->Start();
    auto window = std::make_unique<THeadlessWindow>(params, events, *FRenderer, Scale);
    FLastWindow = window.get();
    return window;
}

void THeadlessBackend::RunLoop()
{
    if (FLastWindow != nullptr && FLastWindow->NeedsPaint)
        FLastWindow->PaintNow();
}

void THeadlessBackend::ShowMessage(IWindowHost* owner, const std::string& title, const std::string& text)
{
    if (!MessageFailure.empty())
        throw EPlatformError(MessageFailure);
    Messages.push_back({owner, title, text});
}

} // namespace Fw
