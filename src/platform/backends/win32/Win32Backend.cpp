#include "backends/win32/Win32Backend.h"

#include "backends/win32/WinAccessibility.h"
#include "core/Exceptions.h"
#include "core/WinText.h"

#include <windows.h>
#include <windowsx.h>
// After the system's headers, which it uses.
#include "backends/win32/LoadFunction.h"
// windows.h makes CreateWindow a macro; here it is always the framework's IBackend::CreateWindow.
#undef CreateWindow

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Fw {

namespace {

constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;  // sizeable border, system menu, minimise, maximise
constexpr DWORD WINDOW_EX_STYLE = 0;
constexpr wchar_t DEFAULT_CLASS_NAME[] = L"TarrowbyWindow";
constexpr LPARAM KEY_WAS_DOWN = LPARAM(1) << 30;  // WM_KEYDOWN: the key was down before (auto-repeat)

// The DPI functions of Windows 10 (version 1607) and later, looked up at run time so that the
// program still starts on systems without them; null where missing.
struct TDpiFunctions {
    UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* AdjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
};

const TDpiFunctions& DpiFunctions()
{
    static const TDpiFunctions functions = [] {
        TDpiFunctions found;
        if (const HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
            LoadFunction(user32, "GetDpiForWindow", found.GetDpiForWindow);
            LoadFunction(user32, "AdjustWindowRectExForDpi", found.AdjustWindowRectExForDpi);
        }
        return found;
    }();
    return functions;
}

// The dots per inch of the screen that `wnd` shows on; where the system cannot say per window,
// those of the screen.
UINT DpiOf(HWND wnd)
{
    if (DpiFunctions().GetDpiForWindow != nullptr)
        if (const UINT dpi = DpiFunctions().GetDpiForWindow(wnd); dpi > 0)
            return dpi;
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : DIP_DPI;
}

// The outer size of a window of our style whose client area is `width` x `height` device pixels,
// with the frame drawn for `dpi`.
SIZE WindowSizeFor(int width, int height, UINT dpi)
{
    RECT frame{0, 0, width, height};
    if (DpiFunctions().AdjustWindowRectExForDpi != nullptr)
        DpiFunctions().AdjustWindowRectExForDpi(&frame, WINDOW_STYLE, FALSE, WINDOW_EX_STYLE, dpi);
    else
        AdjustWindowRectEx(&frame, WINDOW_STYLE, FALSE, WINDOW_EX_STYLE);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

TShiftState ShiftNow()
{
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) shift |= ssMeta;
    return shift;
}

// The modifier keys of a mouse message: Shift and Ctrl as the message reports them, the others now.
TShiftState ShiftOfMouse(WPARAM keys)
{
    TShiftState shift = ShiftNow() & (ssAlt | ssMeta);
    if (keys & MK_SHIFT) shift |= ssShift;
    if (keys & MK_CONTROL) shift |= ssCtrl;
    return shift;
}

TKey KeyFrom(WPARAM virtualKey)
{
    switch (virtualKey) {
    case VK_RETURN: return TKey::Return;
    case VK_SPACE: return TKey::Space;
    case VK_TAB: return TKey::Tab;
    case VK_ESCAPE: return TKey::Escape;
    default: return TKey::Other;
    }
}

// A system colour as the framework's opaque colour.
TAlphaColor SystemColour(int index)
{
    const COLORREF colour = GetSysColor(index);
    return 0xFF000000u | (static_cast<TAlphaColor>(GetRValue(colour)) << 16)
           | (static_cast<TAlphaColor>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// The colours the system's own controls take in high contrast, or none while it is off.
TContrastPalette ContrastPaletteNow()
{
    HIGHCONTRASTW highContrast{};
    highContrast.cbSize = sizeof(highContrast);
    if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(highContrast), &highContrast, 0)
        || (highContrast.dwFlags & HCF_HIGHCONTRASTON) == 0)
        return {};
    return {true,
            SystemColour(COLOR_WINDOW),
            SystemColour(COLOR_WINDOWTEXT),
            SystemColour(COLOR_BTNFACE),
            SystemColour(COLOR_BTNTEXT),
            SystemColour(COLOR_HIGHLIGHT),
            SystemColour(COLOR_HIGHLIGHTTEXT)};
}

class TWin32Backend;

// One top-level window. The window procedure reaches it through the window's user data.
class TWin32Window : public IWindowHost {
public:
    TWin32Window(const TWindowParams& params, const std::wstring& className, IWindowEvents& events,
                 TWin32Backend& backend);
    ~TWin32Window() override;
    TWin32Window(const TWin32Window&) = delete;
    TWin32Window& operator=(const TWin32Window&) = delete;

    void SetCaption(const std::string& caption) override { SetWindowTextW(FWnd, Utf8ToWide(caption).c_str()); }
    void Invalidate() override { InvalidateRect(FWnd, nullptr, FALSE); }
    void Show() override
    {
        ShowWindow(FWnd, SW_SHOWNORMAL);
        UpdateWindow(FWnd);
    }
    void DiscardPendingInput() override
    {
        MSG msg;
        while (PeekMessageW(&msg, FWnd, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        while (PeekMessageW(&msg, FWnd, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
    }

    [[nodiscard]] float Scale() const override { return FScale; }
    [[nodiscard]] TContrastPalette ContrastPalette() const override { return FContrast; }

    [[nodiscard]] HWND Handle() const { return FWnd; }

    static LRESULT CALLBACK WindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Paints and presents the client area; false where there was nothing to paint.
    bool Paint();
    void Mouse(TMouseEvent::TKind kind, TMouseButton button, WPARAM wParam, LPARAM lParam);
    // The window's accessibility, made on first use; nullptr where the window has no tree.
    TWinAccessibility* Accessibility();

    HWND FWnd = nullptr;
    IWindowEvents& FEvents;
    TWin32Backend& FBackend;
    std::unique_ptr<TRenderTarget> FTarget;
    bool FTrackingLeave = false;
    // The form's client size in device-independent pixels: the least the user may size it to
    // (none until the window is made; WM_GETMINMAXINFO comes during CreateWindowEx).
    SIZE FMinClient{0, 0};
    // Device pixels per device-independent pixel: the window's DPI / 96, as last set by the system.
    float FScale = 1;
    // The system's high-contrast colours, read when the window is made and again whenever the
    // system says that its colours or settings changed.
    TContrastPalette FContrast = ContrastPaletteNow();
    // Made when the window first receives the focus or an accessibility client's request.
    std::unique_ptr<TWinAccessibility> FAccessibility;
};

class TWin32Backend : public IBackend {
public:
    TWin32Backend(std::unique_ptr<IRenderer> renderer, TPresentFunction present)
        : FRenderer(std::move(renderer)), FPresent(present), FInstance(GetModuleHandleW(nullptr))
    {
    }
    ~TWin32Backend() override
    {
        for (const auto& name : FClasses)
            UnregisterClassW(name.c_str(), FInstance);
    }
    TWin32Backend(const TWin32Backend&) = delete;
    TWin32Backend& operator=(const TWin32Backend&) = delete;
    [[nodiscard]] const ITextMeasurer& TextMeasurer() const override { return *FRenderer; }

    std::unique_ptr<IWindowHost> CreateWindow(const TWindowParams& params, IWindowEvents& events) override
    {
        const std::wstring className = params.ClassName.empty() ? DEFAULT_CLASS_NAME : Utf8ToWide(params.ClassName);
        RegisterClassOnce(className);
        FRenderer->Start();
        return std::make_unique<TWin32Window>(params, className, events, *this);
    }

    void RunLoop() override
    {
        FTerminated = false;
        MSG msg;
        while (!FTerminated && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (FError)
            std::rethrow_exception(std::exchange(FError, nullptr));
    }

    void Terminate() override
    {
        FTerminated = true;
        // Wakes GetMessage should the loop be waiting.
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    }

    void ShowMessage(IWindowHost* owner, const std::string& title, const std::string& text) override
    {
        const auto* window = dynamic_cast<TWin32Window*>(owner);
        if (MessageBoxW(window != nullptr ? window->Handle() : nullptr, Utf8ToWide(text).c_str(),
                        Utf8ToWide(title).c_str(), MB_OK | MB_ICONERROR)
            == 0)
            throw EPlatformError("Cannot show a message box (error " + std::to_string(GetLastError()) + ")");
        // Input aimed at the windows while the box was up belongs to nobody now.
        for (TWin32Window* each : FWindows) {
            each->DiscardPendingInput();
            each->Invalidate();
        }
    }

    // An error raised while a message was handled: C++ exceptions must not cross the system's
    // frames, so it is kept, the loop ends, and RunLoop raises it again.
    void Fail(std::exception_ptr error)
    {
        if (!FError)
            FError = std::move(error);
        Terminate();
    }

    void Add(TWin32Window* window) { FWindows.push_back(window); }
    void Remove(TWin32Window* window) { std::erase(FWindows, window); }
    [[nodiscard]] HINSTANCE Instance() const { return FInstance; }
    [[nodiscard]] IRenderer& Renderer() const { return *FRenderer; }
    void Present(TRenderTarget& target, HDC dc) const { FPresent(target, dc); }

private:
    void RegisterClassOnce(const std::wstring& name)
    {
        if (FClasses.count(name) != 0)
            return;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &TWin32Window::WindowProc;
        windowClass.hInstance = FInstance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The program's own icon (resource 1) where its executable has one, else the stock one.
        windowClass.hIcon = LoadIconW(FInstance, MAKEINTRESOURCEW(1));
        if (windowClass.hIcon == nullptr)
            windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        windowClass.lpszClassName = name.c_str();
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw EPlatformError("Cannot register the window class \"" + WideToUtf8(name) + "\" (error "
                                 + std::to_string(GetLastError()) + ")");
        FClasses.insert(name);
    }

    std::unique_ptr<IRenderer> FRenderer;
    TPresentFunction FPresent;
    HINSTANCE FInstance;
    std::set<std::wstring> FClasses;
    std::vector<TWin32Window*> FWindows;
    std::exception_ptr FError;
    bool FTerminated = false;
};

TWin32Window::TWin32Window(const TWindowParams& params, const std::wstring& className, IWindowEvents& events,
                           TWin32Backend& backend)
    : FEvents(events), FBackend(backend)
{
    // The stored size is the client area's in device-independent pixels; the frame comes on top of
    // it. The window's DPI is known once it exists, on the screen where it was placed: it is made
    // at the size for 96 DPI and, still hidden, sized for its own DPI.
    const SIZE initial = WindowSizeFor(params.ClientWidth, params.ClientHeight, DIP_DPI);
    FWnd = CreateWindowExW(WINDOW_EX_STYLE, className.c_str(), Utf8ToWide(params.Caption).c_str(), WINDOW_STYLE,
                           params.Left, params.Top, initial.cx, initial.cy, nullptr, nullptr, backend.Instance(), this);
    if (FWnd == nullptr)
        throw EPlatformError("Cannot create a window (system error " + std::to_string(GetLastError())
                             + "). Is a display available?");
    FBackend.Add(this);
    FMinClient = {params.ClientWidth, params.ClientHeight};
    const UINT dpi = DpiOf(FWnd);
    FScale = static_cast<float>(dpi) / DIP_DPI;
    const SIZE scaled = WindowSizeFor(static_cast<int>(std::lround(params.ClientWidth * FScale)),
                                      static_cast<int>(std::lround(params.ClientHeight * FScale)), dpi);
    SetWindowPos(FWnd, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TWin32Window::~TWin32Window()
{
    FAccessibility.reset();
    FBackend.Remove(this);
    DestroyWindow(FWnd);
}

LRESULT CALLBACK TWin32Window::WindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* window = static_cast<TWin32Window*>(create->lpCreateParams);
        window->FWnd = wnd;
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (window == nullptr)
        return DefWindowProcW(wnd, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    try {
        return window->HandleMessage(message, wParam, lParam);
    } catch (...) {
        window->FBackend.Fail(std::current_exception());
        return 0;
    }
}

LRESULT TWin32Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        if (Paint())
            FEvents.Presented();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // every paint covers the whole client area
    case WM_MOUSEMOVE:
        if (!FTrackingLeave) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, FWnd, 0};
            FTrackingLeave = TrackMouseEvent(&track) != FALSE;
        }
        Mouse(TMouseEvent::TKind::Move, TMouseButton::Left, wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        FTrackingLeave = false;
        FEvents.MouseEvent({TMouseEvent::TKind::Leave, TMouseButton::Left, -1, -1, 0});
        return 0;
    case WM_LBUTTONDOWN: Mouse(TMouseEvent::TKind::Down, TMouseButton::Left, wParam, lParam); return 0;
    case WM_RBUTTONDOWN: Mouse(TMouseEvent::TKind::Down, TMouseButton::Right, wParam, lParam); return 0;
    case WM_MBUTTONDOWN: Mouse(TMouseEvent::TKind::Down, TMouseButton::Middle, wParam, lParam); return 0;
    case WM_LBUTTONUP: Mouse(TMouseEvent::TKind::Up, TMouseButton::Left, wParam, lParam); return 0;
    case WM_RBUTTONUP: Mouse(TMouseEvent::TKind::Up, TMouseButton::Right, wParam, lParam); return 0;
    case WM_MBUTTONUP: Mouse(TMouseEvent::TKind::Up, TMouseButton::Middle, wParam, lParam); return 0;
    case WM_KEYDOWN:
        FEvents.KeyDown({KeyFrom(wParam), ShiftNow(), (lParam & KEY_WAS_DOWN) != 0});
        return 0;
    case WM_SYSKEYDOWN:
        // Keys with Alt: reported, and left to the system too (Alt+F4, the system menu).
        FEvents.KeyDown({KeyFrom(wParam), ShiftNow(), (lParam & KEY_WAS_DOWN) != 0});
        break;
    case WM_SETFOCUS:
        Invalidate();
        if (TWinAccessibility* accessibility = Accessibility())
            accessibility->FocusArrived();
        return 0;
    case WM_KILLFOCUS:
        FEvents.FocusLost();
        return 0;
    case WM_SIZE:
        Invalidate();
        return 0;
    case WM_GETMINMAXINFO:
        // Never smaller than the form, which is laid out for its size, at the window's DPI.
        if (FMinClient.cx > 0) {
            const SIZE least = WindowSizeFor(static_cast<int>(std::lround(FMinClient.cx * FScale)),
                                             static_cast<int>(std::lround(FMinClient.cy * FScale)), DpiOf(FWnd));
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {least.cx, least.cy};
            return 0;
        }
        break;
    case WM_DPICHANGED:
        // The window moved to a screen of another DPI, or its screen's DPI changed: draw at the
        // new scale, in the rectangle the system suggests for it.
        if (const UINT dpi = LOWORD(wParam); dpi > 0) {
            FScale = static_cast<float>(dpi) / DIP_DPI;
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(FWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            Invalidate();
        }
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // High contrast switched on or off, or its colours changed: the next paint uses them.
        if (const TContrastPalette contrast = ContrastPaletteNow(); contrast != FContrast) {
            FContrast = contrast;
            Invalidate();
        }
        break;
    case WM_CLOSE:
        // The form decides; the window itself goes when its host does.
        FEvents.CloseRequest();
        return 0;
    case WM_GETOBJECT:
        if (TWinAccessibility* accessibility = Accessibility())
            if (const std::intptr_t answer = accessibility->ObjectFor(wParam, lParam))
                return answer;
        break;
    case TWinAccessibility::RUN_ACTIONS_MESSAGE:
        if (FAccessibility)
            FAccessibility->RunRequestedActions();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(FWnd, message, wParam, lParam);
}

TWinAccessibility* TWin32Window::Accessibility()
{
    if (!FAccessibility)
        if (IAccessibleTree* tree = FEvents.AccessibleTree())
            FAccessibility = std::make_unique<TWinAccessibility>(FWnd, *tree, FScale);
    return FAccessibility.get();
}

void TWin32Window::Mouse(TMouseEvent::TKind kind, TMouseButton button, WPARAM wParam, LPARAM lParam)
{
    // Capture keeps the button's release coming here when it happens outside the window.
    if (kind == TMouseEvent::TKind::Down)
        SetCapture(FWnd);
    else if (kind == TMouseEvent::TKind::Up && (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0)
        ReleaseCapture();
    FEvents.MouseEvent({kind, button, static_cast<float>(GET_X_LPARAM(lParam)) / FScale,
                        static_cast<float>(GET_Y_LPARAM(lParam)) / FScale, ShiftOfMouse(wParam)});
}

bool TWin32Window::Paint()
{
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(FWnd, &paint);
    // EndPaint on every way out, or the window would be asked to paint again and again.
    struct TEndPaint {
        HWND Wnd;
        PAINTSTRUCT& Paint;
        ~TEndPaint() { EndPaint(Wnd, &Paint); }
    } endPaint{FWnd, paint};
    RECT client{};
    GetClientRect(FWnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (dc == nullptr || width <= 0 || height <= 0)
        return false;
    if (!FTarget || FTarget->Width() != width || FTarget->Height() != height || FTarget->Scale() != FScale)
        FTarget = FBackend.Renderer().CreateRenderTarget(width, height, FScale);
    FEvents.Paint(FTarget->Canvas(), static_cast<float>(width) / FScale, static_cast<float>(height) / FScale);
    FBackend.Present(*FTarget, dc);
    return true;
}

} // namespace

std::unique_ptr<IBackend> CreateWin32Backend(std::unique_ptr<IRenderer> renderer, TPresentFunction present)
{
    return std::make_unique<TWin32Backend>(std::move(renderer), present);
}

} // namespace Fw
