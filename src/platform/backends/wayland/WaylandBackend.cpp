#include "backends/wayland/WaylandBackend.h"

#include "backends/linux/LinuxLoop.h"
#include "backends/wayland/WaylandConnection.h"
#include "backends/wayland/WaylandWindow.h"
#include "core/SysUtils.h"

#include <functional>
#include <vector>

namespace Fw {

namespace {

class TWaylandBackend : public IBackend {
public:
    TWaylandBackend(std::unique_ptr<IRenderer> renderer, const std::string& appId)
        : FRenderer(std::move(renderer)), FConnection(appId), FSession(ProgramName())
    {
    }
    [[nodiscard]] const ITextMeasurer& TextMeasurer() const override { return *FRenderer; }

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override
    {
        // Checked here rather than when the display opens, so that the message box can show why.
        FRenderer->Start();
        auto window = std::make_unique<TWaylandWindow>(params, events, FConnection, *FRenderer);
        if (TAtspiBridge* bridge = FSession.Bridge())
            window->OfferTo(*bridge);
        return window;
    }

    void RunLoop() override
    {
        FTerminated = false;
        Loop([] { return false; });
    }

    // The framework's own box runs its loop from inside a handler that a dispatch called: the
    // loop dispatches again within it, which libwayland allows (it lets go of its queue while a
    // listener runs).
    void RunLoopUntil(const std::function<bool()>& done) override { Loop(done); }

    void Terminate() override { FTerminated = true; }

    // Wayland has no message box: the framework shows a window of its own instead.
    [[nodiscard]] bool HasNativeMessageBox() const override { return false; }

    float WorkAreaHeight(const IWindowHost* near) const override
    {
        const auto* window = dynamic_cast<const TWaylandWindow*>(near);
        return window != nullptr ? window->OutputHeight() : FConnection.Outputs().AnyHeight();
    }

    float WorkAreaWidth(const IWindowHost* near) const override
    {
        const auto* window = dynamic_cast<const TWaylandWindow*>(near);
        return window != nullptr ? window->OutputWidth() : FConnection.Outputs().AnyWidth();
    }

private:
    // Processes events until `done` or Terminate.
    void Loop(const std::function<bool()>& done)
    {
        while (!FTerminated && !done()) {
            // Close requests come from the loop rather than from inside a dispatch, which may run
            // while a handler discards its input.
            for (TWaylandWindow* window : Windows())
                if (window->TakeCloseRequest()) {
                    window->Events().CloseRequest();
                    break;  // the window list may have changed
                }
            if (FTerminated || done())
                break;
            // A paint may report an error in a box whose window comes and goes meanwhile.
            bool painted = false;
            for (TWaylandWindow* window : Windows()) {
                if (!FConnection.Has(window))
                    continue;
                if (window->ReadyToPaint()) {
                    window->PaintAndCommit();
                    painted = true;
                } else {
                    window->CommitIfDue();
                }
            }
            // Assistive technology is looked for once the first frame is drawn, so that start-up
            // waits for no bus.
            if (painted && FSession.FramePresented())
                for (TWaylandWindow* window : Windows())
                    window->OfferTo(*FSession.Bridge());
            if (FTerminated || done())
                break;
            // One wait for the compositor and the buses, bounded by the buses' deadlines (a key
            // kept for the screen reader among them).
            std::vector<TLoopPoll> polls;
            FSession.AddPolls(polls);
            FConnection.Dispatch(polls);
            FSession.Process();
        }
    }

    std::vector<TWaylandWindow*> Windows() const
    {
        std::vector<TWaylandWindow*> windows;
        for (const auto& [surface, window] : FConnection.Windows())
            windows.push_back(window);
        return windows;
    }

    std::unique_ptr<IRenderer> FRenderer;
    TWaylandConnection FConnection;
    // Declared after the connection, so that the bridge goes first.
    TLinuxSession FSession;
    bool FTerminated = false;
};

} // namespace

std::unique_ptr<IBackend> CreateWaylandBackend(std::unique_ptr<IRenderer> renderer, const std::string& appId)
{
    return std::make_unique<TWaylandBackend>(std::move(renderer), appId);
}

} // namespace Fw
