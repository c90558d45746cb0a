// A small helper for the end-to-end test: it looks at a window of another Windows program under
// the same wineserver and asks it to close, as the user would with the title bar's close box.
//
//   WinProbe find <title> <seconds>   wait for a visible top-level window with that exact title
//   WinProbe info <hwnd>              describe a window by its handle
//   WinProbe close <hwnd>             send it WM_CLOSE
//   WinProbe answer <title> <seconds> wait for a message box with that title and press OK
//   WinProbe colours [c,c,c,c,c,c]    set the system colours of the window, its text, a button's
//                                     face and text, the highlight and its text (0xRRGGBB each),
//                                     which tells every top-level window; print them and whether
//                                     high contrast is on
//
// colours prints highcontrast=<0|1> colours=<the six, comma-separated>.
// find and info print one line: hwnd=0x... class=... style=0x... client=x,y,w,h title=...
// with the client area's origin in screen coordinates; answer prints text=<the box's message>.
// The exit code is 0 on success.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Narrow(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(out.find('\0'));
    return out;
}

std::wstring Widen(const char* text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
    out.resize(out.find(L'\0'));
    return out;
}

HWND ParseHandle(const char* text)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 0)));
}

int Describe(HWND wnd)
{
    if (!IsWindow(wnd)) {
        std::fprintf(stderr, "WinProbe: no such window\n");
        return 1;
    }
    wchar_t className[256] = {};
    wchar_t title[512] = {};
    GetClassNameW(wnd, className, 256);
    GetWindowTextW(wnd, title, 512);
    RECT client{};
    GetClientRect(wnd, &client);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    std::printf("hwnd=0x%llx class=%s style=0x%08lx client=%ld,%ld,%ld,%ld title=%s\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(wnd)), Narrow(className).c_str(),
                static_cast<unsigned long>(GetWindowLongW(wnd, GWL_STYLE)), origin.x, origin.y,
                client.right - client.left, client.bottom - client.top, Narrow(title).c_str());
    std::fflush(stdout);
    return 0;
}

struct TSearch {
    std::wstring Title;
    HWND Found = nullptr;
};

BOOL CALLBACK Visit(HWND wnd, LPARAM data)
{
    auto* search = reinterpret_cast<TSearch*>(data);
    wchar_t title[512] = {};
    GetWindowTextW(wnd, title, 512);
    if (IsWindowVisible(wnd) && search->Title == title) {
        search->Found = wnd;
        return FALSE;
    }
    return TRUE;
}

int Find(const char* title, double seconds)
{
    TSearch search{Widen(title)};
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    do {
        EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
        if (search.Found != nullptr)
            return Describe(search.Found);
        Sleep(100);
    } while (GetTickCount64() < deadline);
    std::fprintf(stderr, "WinProbe: no visible window titled \"%s\" within %.0f s\n", title, seconds);
    return 1;
}

int Answer(const char* title, double seconds)
{
    const std::wstring wanted = Widen(title);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    do {
        // A message box is a dialog (class #32770); its message is the static control 0xFFFF.
        if (const HWND box = FindWindowW(L"#32770", wanted.c_str())) {
            wchar_t text[1024] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            std::printf("text=%s\n", Narrow(text).c_str());
            std::fflush(stdout);
            return PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
        }
        Sleep(100);
    } while (GetTickCount64() < deadline);
    std::fprintf(stderr, "WinProbe: no message box titled \"%s\" within %.0f s\n", title, seconds);
    return 1;
}

constexpr int COLOUR_INDICES[] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE,
                                  COLOR_BTNTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
constexpr int COLOUR_COUNT = static_cast<int>(sizeof COLOUR_INDICES / sizeof COLOUR_INDICES[0]);

COLORREF FromRgb(unsigned long rgb)
{
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

unsigned long ToRgb(COLORREF colour)
{
    return (static_cast<unsigned long>(GetRValue(colour)) << 16) | (static_cast<unsigned long>(GetGValue(colour)) << 8)
           | GetBValue(colour);
}

int Colours(const char* list)
{
    COLORREF colours[COLOUR_COUNT];
    if (list != nullptr) {
        const char* at = list;
        for (int i = 0; i < COLOUR_COUNT; ++i) {
            char* end = nullptr;
            colours[i] = FromRgb(std::strtoul(at, &end, 0));
            if (end == at || (*end != (i + 1 < COLOUR_COUNT ? ',' : '\0'))) {
                std::fprintf(stderr, "WinProbe: expected six colours, comma-separated\n");
                return 2;
            }
            at = end + 1;
        }
        // SetSysColors sends WM_SYSCOLORCHANGE to every top-level window before it returns.
        if (!SetSysColors(COLOUR_COUNT, COLOUR_INDICES, colours)) {
            std::fprintf(stderr, "WinProbe: SetSysColors failed (error %lu)\n", GetLastError());
            return 1;
        }
    } else {
        for (int i = 0; i < COLOUR_COUNT; ++i)
            colours[i] = GetSysColor(COLOUR_INDICES[i]);
    }
    HIGHCONTRASTW highContrast{};
    highContrast.cbSize = sizeof(highContrast);
    const bool on = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(highContrast), &highContrast, 0)
                    && (highContrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    std::printf("highcontrast=%d colours=", on ? 1 : 0);
    for (int i = 0; i < COLOUR_COUNT; ++i)
        std::printf("%s0x%06lx", i > 0 ? "," : "", ToRgb(colours[i]));
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "find" && argc == 4)
        return Find(argv[2], std::atof(argv[3]));
    if (command == "info" && argc == 3)
        return Describe(ParseHandle(argv[2]));
    if (command == "answer" && argc == 4)
        return Answer(argv[2], std::atof(argv[3]));
    if (command == "colours" && (argc == 2 || argc == 3))
        return Colours(argc == 3 ? argv[2] : nullptr);
    if (command == "close" && argc == 3) {
        const HWND wnd = ParseHandle(argv[2]);
        return IsWindow(wnd) && PostMessageW(wnd, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: WinProbe find <title> <seconds> | info <hwnd> | close <hwnd> | answer <title> <seconds> | colours [c,c,c,c,c,c]\n");
    return 2;
}
