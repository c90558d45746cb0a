#pragma once

// What the screen-reader clients (MsaaClient.exe, UiaClient.exe) share: their PASS, FAIL and NOTE
// lines, text from the system's wide strings, MSAA's child ids, waits that pump messages, the
// shape of a result line, and the program they start, find and close. Every wait is for a
// condition and bounded in time. The unit test of the providers uses the helpers too.

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

namespace ScreenReaderClient {

// The interface the client speaks (MSAA, UIA): the second word of each line.
inline const char* Api = "";
inline int Failures = 0;

inline void Check(bool ok, const char* what, const std::string& detail = {})
{
    std::printf("%s %s: %s%s%s\n", ok ? "PASS" : "FAIL", Api, what, detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    Failures += !ok;
}

// What this system could not check, and how the client went on without it.
inline void Note(const std::string& text)
{
    std::printf("NOTE %s: %s\n", Api, text.c_str());
    std::fflush(stdout);
}

inline std::string Narrow(const wchar_t* text)
{
    if (text == nullptr)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// MSAA's VARIANT for child `id` (CHILDID_SELF: the object itself).
inline VARIANT Child(LONG id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Pumps messages (a hook's events come as messages) until `done` or `seconds` pass.
template <class F>
bool PumpUntil(F done, DWORD seconds)
{
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
    while (!done()) {
        if (GetTickCount64() > deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

inline bool IsResultLine(const std::string& text)
{
    // "hh:nn:ss zzz  hh:nn:ss zzz" with the colon of the prefix's locale.
    if (text.size() != 26)
        return false;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 11u, 14u, 15u, 17u, 18u, 20u, 21u, 23u, 24u, 25u})
        if (text[i] < '0' || text[i] > '9')
            return false;
    return text.substr(12, 2) == "  ";
}

// The program under test: started from its path, its main window found, and closed at the end.
class TProgram {
public:
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Starts the program and waits for its window; Window() is nullptr if either failed.
    explicit TProgram(const char* path)
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        std::string command = std::string("\"") + path + "\"";
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &FProcess)) {
            Check(false, "starting the program");
            return;
        }
        const bool found = PumpUntil([this] {
            FWindow = FindWindowW(L"TForm1", nullptr);
            return FWindow != nullptr && IsWindowVisible(FWindow);
        }, 60);
        Check(found, "the program's window appears");
        if (!found)
            FWindow = nullptr;
    }

    // A program that is still running here has failed a check: it is ended by force.
    ~TProgram()
    {
        if (FProcess.hProcess == nullptr)
            return;
        if (WaitForSingleObject(FProcess.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(FProcess.hProcess, 1);
        CloseHandle(FProcess.hThread);
        CloseHandle(FProcess.hProcess);
    }

    [[nodiscard]] HWND Window() const { return FWindow; }

    // Closes the window as a user would and checks that the program ends with code 0. Messages
    // are handled meanwhile, and those left when it has ended, so that a hook has every event
    // the program raised.
    void Close()
    {
        PostMessageW(FWindow, WM_CLOSE, 0, 0);
        const bool ended = PumpUntil([this] { return WaitForSingleObject(FProcess.hProcess, 0) == WAIT_OBJECT_0; }, 60);
        PumpUntil([] {
            MSG msg;
            return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        }, 10);
        DWORD code = 1;
        GetExitCodeProcess(FProcess.hProcess, &code);
        Check(ended && code == 0, "the program closes with code 0", std::to_string(code));
    }

private:
    PROCESS_INFORMATION FProcess{};
    HWND FWindow = nullptr;
};

} // namespace ScreenReaderClient
