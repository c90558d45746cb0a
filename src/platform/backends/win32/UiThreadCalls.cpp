/*
 * Carries a function from any thread to the UI thread. Run sends the function's address in a
 * message to a message-only window, whose procedure, RunCall, calls it there. SendMessageW returns
 * only after the procedure has, so the function may live on the caller's stack. The window handle
 * is read by other threads while the UI thread sets and clears it, hence the atomic; calls from
 * other threads need Open first.
 */
#include "backends/win32/UiThreadCalls.h"

#include <windows.h>

namespace Fw {

namespace {

constexpr UINT CALL_MESSAGE = WM_APP;
constexpr LRESULT CALLED = 1;

LRESULT CALLBACK RunCall(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != CALL_MESSAGE)
        return DefWindowProcW(wnd, message, wParam, lParam);
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return CALLED;
}

} // namespace

TUiThreadCalls::TUiThreadCalls() : FUiThread(GetCurrentThreadId()) {}

TUiThreadCalls::~TUiThreadCalls()
{
    // Closed by its owner on the UI thread; a window cannot be destroyed from another.
    if (OnUiThread())
        Close();
}

bool TUiThreadCalls::Open()
{
    if (FWindow != nullptr)
        return true;
    static const ATOM windowClass = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = &RunCall;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"TarrowbyUiThreadCalls";
        return RegisterClassW(&c);
    }();
    FWindow = CreateWindowExW(0, MAKEINTATOM(windowClass), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    return FWindow != nullptr;
}

void TUiThreadCalls::Close()
{
    // Clears the handle before the window goes, so a second Close finds null and does nothing.
    if (const HWND window = FWindow.exchange(nullptr))
        DestroyWindow(window);
}

bool TUiThreadCalls::OnUiThread() const { return GetCurrentThreadId() == FUiThread; }

bool TUiThreadCalls::Run(const std::function<void()>& call) const
{
    // Called directly, without the window, so this works before Open and after Close too.
    if (OnUiThread()) {
        call();
        return true;
    }
    const HWND window = FWindow;
    // A window destroyed meanwhile answers 0: the call did not run.
    return window != nullptr
           && SendMessageW(window, CALL_MESSAGE, 0, reinterpret_cast<LPARAM>(&call)) == CALLED;
}

} // namespace Fw
