#include "backends/wayland/WaylandBackend.h"

#include "backends/wayland/WaylandConnection.h"
#include "backends/wayland/WaylandWindow.h"
#include "core/SysUtils.h"

#include <cstdio>
#include <vector>

namespace Fw {

namespace {

class TWaylandBackend : public IBackend {
public:
    TWaylandBackend(std::unique_ptr<IRenderer> renderer, const std::string& appId)
        : FRenderer(std::move(renderer)), FConnection(appId)
    {
    }

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override
    {
        // Checked here rather than when the display opens, so that the message box can show why.
        FRenderer->Start();
        return std::make_unique<TWaylandWindow>(params, events, FConnection, *FRenderer);
    }

    void RunLoop() override
    {
        FTerminated = false;
        while (!FTerminated) {
            // Close requests come from the loop rather than from inside a dispatch, which may run
            // while a handler discards its input.
            for (TWaylandWindow* window : Windows())
                if (window->TakeCloseRequest()) {
                    window->Events().CloseRequest();
                    break;  // the window list may have changed
                }
            if (FTerminated)
                break;
            for (TWaylandWindow* window : Windows())
                if (window->ReadyToPaint())
                    window->PaintAndCommit();
            FConnection.Dispatch(-1);
        }
    }

    void Terminate() override { FTerminated = true; }

    void ShowMessage(IWindowHost*, const std::string& title, const std::string& text) override
    {
        std::fprintf(stderr, "%s: %s: %s\n", ProgramName().c_str(), title.c_str(), text.c_str());
        std::fflush(stderr);
        for (TWaylandWindow* window : Windows())
            window->Invalidate();
    }

private:
    std::vector<TWaylandWindow*> Windows() const
    {
        std::vector<TWaylandWindow*> windows;
        for (const auto& [surface, window] : FConnection.Windows())
            windows.push_back(window);
        return windows;
    }

    std::unique_ptr<IRenderer> FRenderer;
    TWaylandConnection FConnection;
    bool FTerminated = false;
};

} // namespace

std::unique_ptr<IBackend> CreateWaylandBackend(std::unique_ptr<IRenderer> renderer, const std::string& appId)
{
    return std::make_unique<TWaylandBackend>(std::move(renderer), appId);
}

} // namespace Fw
