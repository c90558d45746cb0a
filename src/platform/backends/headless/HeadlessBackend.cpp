/*
 * Runs windows in memory: the backend creates each window, keeps a non-owning list of them in
 * creation order, and paints those marked as needing it when a loop runs. Input calls go straight
 * to the window's event sink on the caller's stack, with no queue between. Window and backend
 * share that list, which a window leaves when it is destroyed, so the backend has to outlive the
 * windows it made.
 */
#include "backends/headless/HeadlessBackend.h"

#include "core/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace Fw {

THeadlessWindow::THeadlessWindow(const TWindowParams& params, IWindowEvents& events, IRenderer& renderer,
                                 float scale)
    : Caption(params.Caption), Owner(params.Owner), Dialog(params.Dialog), ClientWidth(params.ClientWidth), ClientHeight(params.ClientHeight), FEvents(events),
      FRenderer(renderer), FScale(scale)
{
}

THeadlessWindow::~THeadlessWindow()
{
    if (FBackend != nullptr)
        std::erase(FBackend->FWindows, this);
}

TRenderTarget& THeadlessWindow::PaintNow()
{
    // At scale 1.25 a width of 101 gives 126.25, so 126 device pixels; the target is kept until
    // either rounded size changes.
    const int width = static_cast<int>(std::lround(ClientWidth * FScale));
    const int height = static_cast<int>(std::lround(ClientHeight * FScale));
    if (!FTarget || FTarget->Width() != width || FTarget->Height() != height)
        FTarget = FRenderer.CreateRenderTarget(width, height, FScale);
    // Cleared before painting, so that an Invalidate made by the paint handler stays set for the
    // next pass.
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
    window->FBackend = this;
    FWindows.push_back(window.get());
    return window;
}

void THeadlessBackend::PaintPending()
{
    // A paint may report an error in a box of the framework's own, which adds a window meanwhile.
    const std::vector<THeadlessWindow*> windows = FWindows;
    // The copy may hold windows destroyed by an earlier paint, so membership is checked before the
    // pointer is followed.
    for (THeadlessWindow* window : windows)
        if (std::find(FWindows.begin(), FWindows.end(), window) != FWindows.end() && window->NeedsPaint)
            window->PaintNow();
}

void THeadlessBackend::RunLoop()
{
    PaintPending();
}

void THeadlessBackend::RunLoopUntil(const std::function<bool()>& done)
{
    ++NestedLoops;
    while (!Terminated) {
        PaintPending();
        if (done())
            return;
        if (UserSteps.empty())
            throw EPlatformError("A nested message loop waits for input that no test step gives");
        // Taken off the queue before it runs, because a step may open another nested loop that
        // draws from the same queue.
        const std::function<void()> step = std::move(UserSteps.front());
        UserSteps.pop_front();
        step();
    }
}

void THeadlessBackend::ShowMessage(IWindowHost* owner, const std::string& title, const std::string& text)
{
    if (!MessageFailure.empty())
        throw EPlatformError(MessageFailure);
    Messages.push_back({owner, title, text});
}

} // namespace Fw
