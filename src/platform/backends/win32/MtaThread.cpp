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
    WaitForSingleObject(FJobDone.get(), INFINITE);
}

TMtaThread::~TMtaThread()
{
    if (FThread.joinable()) {
        FJob = nullptr;
        SetEvent(FJobReady.get());
        FThread.join();
    }
}

void TMtaThread::Serve(const TComFunctions& com)
{
    FJoined = com.JoinApartment(COINIT_MULTITHREADED);
    SetEvent(FJobDone.get());
    if (!FJoined)
        return;
    for (;;) {
        WaitForSingleObject(FJobReady.get(), INFINITE);
        if (FJob == nullptr)
            break;
        (*FJob)();
        SetEvent(FJobDone.get());
    }
    com.CoUninitialize();
}

bool TMtaThread::Run(const std::function<void()>& job)
{
    if (!FJoined || FRunning)
        return false;
    FRunning = true;
    FJob = &job;
    SetEvent(FJobReady.get());
    const HANDLE done = FJobDone.get();
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        // Handles the sent messages only; what was posted stays for the message loop.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    FRunning = false;
    return true;
}

} // namespace Fw
