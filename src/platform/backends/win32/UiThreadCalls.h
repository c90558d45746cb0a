#pragma once

#include <atomic>
#include <functional>

// windows.h's handle type, declared as windows.h does, so that this header needs none.
struct HWND__;
using HWND = HWND__*;

namespace Fw {

// Takes calls that come on other threads to the UI thread, where a window's tree may be asked:
// a message-only window of the UI thread runs the function a message brings. Such a message is
// handled even while the UI thread waits in a SendMessage of its own (as UI Automation's library
// does when it hands a new element to its threads), but not while a handler holds the thread.
class TUiThreadCalls {
public:
    // Made on the UI thread, with no window yet.
    TUiThreadCalls();
    ~TUiThreadCalls();
    TUiThreadCalls(const TUiThreadCalls&) = delete;
    TUiThreadCalls& operator=(const TUiThreadCalls&) = delete;

    // Makes the window, once (on the UI thread); false where the system refuses one.
    bool Open();
    // Destroys the window (on the UI thread): calls made from then on run nothing.
    void Close();

    [[nodiscard]] bool OnUiThread() const;
    // Runs `call` on the UI thread and returns once it has run; false where it could not run
    // (the window is closed, or was never opened and this is another thread).
    bool Run(const std::function<void()>& call) const;

private:
    unsigned long FUiThread;
    std::atomic<HWND> FWindow{nullptr};
};

} // namespace Fw
