#include <windows.h>
#include <oleacc.h>
#include <uiautomationcore.h>
// After the system's headers, which they use.
#include "backends/win32/AccessibilityLibraries.h"
#include "backends/win32/MtaThread.h"

namespace Fw {

TMtaThread::TMtaThread(const TComFunctions& com)
    : FJobReady(CreateEventW(nullptr, FALSE, FALSE, nullptr)), FJobDone(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    if (FJobReady == nullptr || FJobDone == nullptr)
        return;
    FThread = std::thread([this, &com] { Serve(com); });
    // The thread says whether it joined as its first job's answer.
    WaitForSingleObject(FJobDone, INFINITE);
}

TMtaThread::~TMtaThread()
{
    if (FThread.joinable()) {
        FJob = nullptr;
        SetEvent(FJobReady);
        FThread.join();
    }
    if (FJobReady != nullptr)
        CloseHandle(FJobReady);
    if (FJobDone != nullptr)
        CloseHandle(FJobDone);
}

void TMtaThread::Serve(const TComFunctions& com)
{
    FJoined = com.JoinApartment(COINIT_MULTITHREADED);
    SetEvent(FJobDone);
    if (!FJoined)
        return;
    for (;;) {
        WaitForSingleObject(FJobReady, INFINITE);
        if (FJob == nullptr)
            break;
        (*FJob)();
        SetEvent(FJobDone);
    }
    com.CoUninitialize();
}

bool TMtaThread::Run(const std::function<void()>& job)
{
    if (!FJoined || FRunning)
        return false;
    FRunning = true;
    FJob = &job;
    SetEvent(FJobReady);
    while (MsgWaitForMultipleObjects(1, &FJobDone, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        // Handles the sent messages only; what was posted stays for the message loop.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    FRunning = false;
    return true;
}

} // namespace Fw
