// The Win32 window backend: a real window, driven with window messages. Needs a display (Wine
// on Xvfb in scripts/test-windows).

#include "backends/PlatformBackend.h"

#include <gtest/gtest.h>

#include <windows.h>
#undef CreateWindow

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the window reports; optional hooks act on it.
class TRecorder : public Fw::IWindowEvents {
public:
    void Paint(Fw::TCanvas& canvas, float width, float height) override
    {
        ++Paints;
        PaintWidth = width;
        PaintHeight = height;
        if (OnPaint)
            OnPaint(canvas, width, height);
    }
    void MouseEvent(const Fw::TMouseEvent& event) override
    {
        Mouse.push_back(event);
        if (OnMouse)
            OnMouse();
    }
    void KeyDown(const Fw::TKeyEvent& event) override { Keys.push_back(event); }
    void FocusLost() override {}
    void CloseRequest() override
    {
        ++Closes;
        if (OnClose)
            OnClose();
    }

    std::vector<Fw::TMouseEvent> Mouse;
    std::vector<Fw::TKeyEvent> Keys;
    int Paints = 0;
    float PaintWidth = 0;
    float PaintHeight = 0;
    int Closes = 0;
    std::function<void(Fw::TCanvas&, float, float)> OnPaint;
    std::function<void()> OnMouse;
    std::function<void()> OnClose;
};

// The dots per inch the system reports for `wnd`: GetDpiForWindow where there is one, else the
// screen's.
UINT SystemDpiOf(HWND wnd)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr)
        return getDpi(wnd);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return static_cast<UINT>(dpi);
}

SIZE ClientSize(HWND wnd)
{
    RECT client{};
    GetClientRect(wnd, &client);
    return {client.right - client.left, client.bottom - client.top};
}

int Scaled(int dips, float scale)
{
    return static_cast<int>(std::lround(dips * scale));
}

class Win32Backend : public ::testing::Test {
protected:
    void SetUp() override
    {
        FBackend = Fw::CreatePlatformBackend();
        FWindow = FBackend->CreateWindow({"Form1", 649, 589, 0, 0, "TForm1", {}}, FEvents);
        FWindow->Show();
        FWnd = FindWindowW(L"TForm1", L"Form1");
        ASSERT_NE(FWnd, nullptr) << "no window of class TForm1 titled Form1";
    }
    void TearDown() override
    {
        FWindow.reset();
        FBackend.reset();
    }
    // Handles what is queued now, as the message loop would, and returns.
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    TRecorder FEvents;
    std::unique_ptr<Fw::IBackend> FBackend;
    std::unique_ptr<Fw::IWindowHost> FWindow;
    HWND FWnd = nullptr;
};

// The window is at the form's size: the user may size it no smaller (the least tracking size that
// WM_GETMINMAXINFO gives, which the system keeps to while the user drags the frame).
void ExpectNoSmallerThanTheForm(HWND wnd)
{
    MINMAXINFO limits{};
    SendMessageW(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT outer{};
    GetWindowRect(wnd, &outer);
    EXPECT_EQ(limits.ptMinTrackSize.x, outer.right - outer.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, outer.bottom - outer.top);
}

TEST_F(Win32Backend, WindowHasTheFormsClassClientSizeAndSizeableFrame)
{
    // The client area is the form's size in device-independent pixels at the window's scale: its
    // DPI / 96 (1 here, unless the test runs at another DPI).
    EXPECT_EQ(FWindow->Scale(), static_cast<float>(SystemDpiOf(FWnd)) / 96);
    const SIZE client = ClientSize(FWnd);
    EXPECT_EQ(client.cx, Scaled(649, FWindow->Scale()));
    EXPECT_EQ(client.cy, Scaled(589, FWindow->Scale()));
    const auto style = static_cast<DWORD>(GetWindowLongW(FWnd, GWL_STYLE));
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(IsWindowVisible(FWnd));

    ExpectNoSmallerThanTheForm(FWnd);

    FWindow->SetCaption("Zeit \xC2\xB7 \xC2\xBD");  // UTF-8 "Zeit · ½"
    wchar_t title[64] = {};
    GetWindowTextW(FWnd, title, 64);
    EXPECT_EQ(std::wstring(title), L"Zeit \u00B7 \u00BD");
}

TEST_F(Win32Backend, MouseMessagesArriveInClientCoordinatesWithButtonAndModifiers)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM keys;
        int x, y;
        Fw::TMouseEvent expected;
    };
    using K = Fw::TMouseEvent::TKind;
    const std::vector<Case> cases = {
        {"left down", WM_LBUTTONDOWN, MK_LBUTTON, 56, 520, {K::Down, Fw::TMouseButton::Left, 56, 520, 0}},
        {"left up outside, captured", WM_LBUTTONUP, 0, -5, 600, {K::Up, Fw::TMouseButton::Left, -5, 600, 0}},
        {"right down with shift", WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 1, 2, {K::Down, Fw::TMouseButton::Right, 1, 2, Fw::ssShift}},
        {"middle up with ctrl", WM_MBUTTONUP, MK_CONTROL, 648, 588, {K::Up, Fw::TMouseButton::Middle, 648, 588, Fw::ssCtrl}},
        {"move", WM_MOUSEMOVE, 0, 300, 200, {K::Move, Fw::TMouseButton::Left, 300, 200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FEvents.Mouse.clear();
        const float s = FWindow->Scale();
        SendMessageW(FWnd, c.message, c.keys, MAKELPARAM(Scaled(c.x, s), Scaled(c.y, s)));
        ASSERT_EQ(FEvents.Mouse.size(), 1u);
        const auto& got = FEvents.Mouse.front();
        EXPECT_EQ(got.Kind, c.expected.Kind);
        EXPECT_EQ(got.Button, c.expected.Button);
        EXPECT_NEAR(got.X, c.expected.X, 0.5f / s);
        EXPECT_NEAR(got.Y, c.expected.Y, 0.5f / s);
        EXPECT_EQ(got.Shift, c.expected.Shift);
    }
}

TEST_F(Win32Backend, KeysArriveWithModifiersAndTheAutoRepeatFlag)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        LPARAM flags;
        BYTE heldKey;  // a modifier held down, 0 for none
        Fw::TKeyEvent expected;
    };
    const LPARAM repeat = LPARAM(1) << 30;
    const std::vector<Case> cases = {
        {"return", WM_KEYDOWN, VK_RETURN, 1, 0, {Fw::TKey::Return, 0, false}},
        {"space held down", WM_KEYDOWN, VK_SPACE, 1 | repeat, 0, {Fw::TKey::Space, 0, true}},
        {"space with shift", WM_KEYDOWN, VK_SPACE, 1, VK_SHIFT, {Fw::TKey::Space, Fw::ssShift, false}},
        {"return with ctrl", WM_KEYDOWN, VK_RETURN, 1, VK_CONTROL, {Fw::TKey::Return, Fw::ssCtrl, false}},
        {"space with alt", WM_SYSKEYDOWN, VK_SPACE, 1 | (LPARAM(1) << 29), VK_MENU, {Fw::TKey::Space, Fw::ssAlt, false}},
        {"tab", WM_KEYDOWN, VK_TAB, 1, 0, {Fw::TKey::Tab, 0, false}},
        {"escape", WM_KEYDOWN, VK_ESCAPE, 1, 0, {Fw::TKey::Escape, 0, false}},
        {"a letter", WM_KEYDOWN, 'A', 1, 0, {Fw::TKey::Other, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE keys[256] = {};
        if (c.heldKey != 0)
            keys[c.heldKey] = 0x80;
        SetKeyboardState(keys);
        FEvents.Keys.clear();
        // The system menu opens on Alt+Space: close it again if it did.
        SendMessageW(FWnd, c.message, c.key, c.flags);
        SendMessageW(FWnd, WM_CANCELMODE, 0, 0);
        ASSERT_EQ(FEvents.Keys.size(), 1u);
        EXPECT_EQ(FEvents.Keys.front().Key, c.expected.Key);
        EXPECT_EQ(FEvents.Keys.front().Shift, c.expected.Shift);
        EXPECT_EQ(FEvents.Keys.front().Repeat, c.expected.Repeat);
    }
    BYTE none[256] = {};
    SetKeyboardState(none);
}

TEST_F(Win32Backend, DiscardPendingInputDropsQueuedKeysAndClicksOnly)
{
    Pump();
    FEvents.Mouse.clear();
    PostMessageW(FWnd, WM_KEYDOWN, VK_SPACE, 1);
    PostMessageW(FWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(56, 520));
    PostMessageW(FWnd, WM_LBUTTONUP, 0, MAKELPARAM(56, 520));
    PostMessageW(FWnd, WM_APP, 7, 0);
    FWindow->DiscardPendingInput();

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, FWnd, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    Pump();
    EXPECT_TRUE(FEvents.Keys.empty());
    for (const auto& event : FEvents.Mouse)
        EXPECT_NE(event.Kind, Fw::TMouseEvent::TKind::Down);
}

TEST_F(Win32Backend, CloseAsksTheFormAndTheLoopEndsOnTerminate)
{
    FEvents.OnClose = [this] { FBackend->Terminate(); };
    PostMessageW(FWnd, WM_CLOSE, 0, 0);
    FBackend->RunLoop();
    EXPECT_EQ(FEvents.Closes, 1);
    // The window stays until its host goes: the form decides when.
    EXPECT_TRUE(IsWindow(FWnd));
    FWindow.reset();
    EXPECT_FALSE(IsWindow(FWnd));
}

// Paints the whole client area in one colour and a 10 x 10 square at (100, 100) in another
// (device-independent pixels), and ends the loop.
void PaintMarker(Fw::IBackend& backend, Fw::TCanvas& canvas, float width, float height)
{
    canvas.FillRect({0, 0, width, height}, 0xFF204060);
    canvas.FillRect({100, 100, 110, 110}, 0xFFF0C000);
    backend.Terminate();
}

TEST_F(Win32Backend, PaintDrawsTheClientAreaAndPresentsIt)
{
    FEvents.OnPaint = [this](Fw::TCanvas& canvas, float width, float height) {
        PaintMarker(*FBackend, canvas, width, height);
    };
    FWindow->Invalidate();
    FBackend->RunLoop();
    const float s = FWindow->Scale();
    ASSERT_GE(FEvents.Paints, 1);
    EXPECT_NEAR(FEvents.PaintWidth, 649, 0.5f / s);
    EXPECT_NEAR(FEvents.PaintHeight, 589, 0.5f / s);
    const HDC dc = GetDC(FWnd);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x20, 0x40, 0x60));
    EXPECT_EQ(GetPixel(dc, Scaled(649, s) - 1, Scaled(589, s) - 1), RGB(0x20, 0x40, 0x60));
    EXPECT_EQ(GetPixel(dc, Scaled(100, s), Scaled(100, s)), RGB(0xF0, 0xC0, 0x00));
    ReleaseDC(FWnd, dc);
}

TEST_F(Win32Backend, ANewDpiResizesToTheSuggestedRectangleAndPaintsAtTheNewScale)
{
    // Wine has one DPI for all screens and never sends WM_DPICHANGED itself: send it as Windows
    // does when the window moves to a screen of another DPI, with a suggested window rectangle
    // whose client area is the form's size at the new scale.
    struct Case {
        UINT dpi;
        float scale;
        SIZE client;
    };
    const Case cases[] = {
        {144, 1.5f, {974, 884}},   // 649 x 589 at 1.5, rounded
        {120, 1.25f, {811, 736}},
        {168, 1.75f, {1136, 1031}},
        {192, 2.0f, {1298, 1178}},
        {96, 1.0f, {649, 589}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("DPI " + std::to_string(c.dpi));
        RECT window{};
        GetWindowRect(FWnd, &window);
        const SIZE before = ClientSize(FWnd);
        // The frame as it is now, around the new client size; moved, as a screen change would.
        RECT suggested{window.left + 10, window.top + 20,
                       window.left + 10 + (window.right - window.left) - before.cx + c.client.cx,
                       window.top + 20 + (window.bottom - window.top) - before.cy + c.client.cy};
        SendMessageW(FWnd, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(FWindow->Scale(), c.scale);
        RECT now{};
        GetWindowRect(FWnd, &now);
        EXPECT_EQ(now.left, suggested.left);
        EXPECT_EQ(now.top, suggested.top);
        const SIZE after = ClientSize(FWnd);
        EXPECT_EQ(after.cx, c.client.cx);
        EXPECT_EQ(after.cy, c.client.cy);
        ExpectNoSmallerThanTheForm(FWnd);

        // The next paint: the client size in device-independent pixels, drawn at the new scale.
        FEvents.OnPaint = [this](Fw::TCanvas& canvas, float width, float height) {
            PaintMarker(*FBackend, canvas, width, height);
        };
        FBackend->RunLoop();
        EXPECT_NEAR(FEvents.PaintWidth, c.client.cx / c.scale, 1e-3);
        EXPECT_NEAR(FEvents.PaintHeight, c.client.cy / c.scale, 1e-3);
        const HDC dc = GetDC(FWnd);
        const int from = Scaled(100, c.scale);
        const int to = Scaled(110, c.scale);  // the marker's first device pixel past its edge
        EXPECT_EQ(GetPixel(dc, from, from), RGB(0xF0, 0xC0, 0x00));
        EXPECT_EQ(GetPixel(dc, to - 1, to - 1), RGB(0xF0, 0xC0, 0x00));
        EXPECT_EQ(GetPixel(dc, from - 1, from - 1), RGB(0x20, 0x40, 0x60));
        EXPECT_EQ(GetPixel(dc, to, to), RGB(0x20, 0x40, 0x60));
        EXPECT_EQ(GetPixel(dc, c.client.cx - 1, c.client.cy - 1), RGB(0x20, 0x40, 0x60));
        ReleaseDC(FWnd, dc);

        // Mouse input arrives in device-independent pixels of the new scale.
        FEvents.Mouse.clear();
        SendMessageW(FWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Scaled(56, c.scale), Scaled(520, c.scale)));
        SendMessageW(FWnd, WM_LBUTTONUP, 0, MAKELPARAM(Scaled(56, c.scale), Scaled(520, c.scale)));
        ASSERT_EQ(FEvents.Mouse.size(), 2u);
        EXPECT_NEAR(FEvents.Mouse[0].X, 56, 0.5f / c.scale);
        EXPECT_NEAR(FEvents.Mouse[0].Y, 520, 0.5f / c.scale);
    }
}

TEST_F(Win32Backend, AnErrorInAHandlerEndsTheLoopAndLeavesRunLoop)
{
    FEvents.OnMouse = [] { throw std::runtime_error("handler failed"); };
    PostMessageW(FWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    try {
        FBackend->RunLoop();
        ADD_FAILURE() << "RunLoop returned normally";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "handler failed");
    }
}

// A message box as the answering thread saw it.
struct TSeenBox {
    bool Found = false;
    bool EndedByQuit = false;  // neither OK nor anything else ended it in time
    std::wstring Title;
    std::wstring Text;
};

BOOL CALLBACK FindDialog(HWND wnd, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(wnd, className, 16);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(wnd))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = wnd;
    return FALSE;
}

// Waits for a dialog box of the thread `thread`, at most `limit`, notes its title and text and
// presses OK. Should no box come, or OK not end it, a WM_QUIT ends the thread's modal loop (a
// message box's loop ends on it): the test then fails at once, not at the test runner's time-out.
TSeenBox AnswerMessageBox(DWORD thread, const std::atomic<bool>& returned, std::chrono::milliseconds limit)
{
    TSeenBox seen;
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    auto waitUntil = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            Sleep(20);
        return done();
    };
    HWND box = nullptr;
    if (waitUntil([&] {
            EnumThreadWindows(thread, FindDialog, reinterpret_cast<LPARAM>(&box));
            return box != nullptr || returned.load();
        })
        && box != nullptr) {
        wchar_t text[256] = {};
        GetWindowTextW(box, text, 256);
        seen.Title = text;
        GetDlgItemTextW(box, 0xFFFF, text, 256);  // the box's message is the static of id 0xFFFF
        seen.Text = text;
        seen.Found = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    if (!waitUntil([&] { return returned.load(); })) {
        seen.EndedByQuit = true;
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
    }
    return seen;
}

TEST_F(Win32Backend, ShowMessageShowsTheTextInAModalBoxThatReturnsOnOk)
{
    const HWND owner = FWnd;
    std::atomic<bool> returned = false;
    TSeenBox seen;
    std::thread answer([&seen, &returned, thread = GetCurrentThreadId()] {
        seen = AnswerMessageBox(thread, returned, std::chrono::seconds(15));
    });
    FBackend->ShowMessage(FWindow.get(), "Tarrowby \xC2\xB7 test", "Cannot map the work bitmap \xE2\x80\x94 \xC2\xBD");
    returned = true;
    answer.join();
    // A WM_QUIT that ended the box may be posted again by its loop: it must not end another loop.
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    ASSERT_TRUE(seen.Found) << "no message box came within 15 s";
    ASSERT_FALSE(seen.EndedByQuit) << "OK did not close the box within 15 s";
    EXPECT_EQ(seen.Title, L"Tarrowby \u00B7 test");
    EXPECT_EQ(seen.Text, L"Cannot map the work bitmap \u2014 \u00BD");
    EXPECT_TRUE(IsWindowEnabled(owner));
}

} // namespace
