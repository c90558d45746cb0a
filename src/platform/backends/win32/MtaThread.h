#pragma once

// Included only by this folder's .cpp files, after <windows.h> and AccessibilityLibraries.h.

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace Fw {

// A thread that stays in COM's multithreaded apartment while it lives. An object marshaled here is
// called by clients in other processes on COM's own threads, never through the UI thread's message
// queue, so that it can answer while a handler holds the UI thread.
class TMtaThread {
public:
    explicit TMtaThread(const TComFunctions& com);
    ~TMtaThread();
    TMtaThread(const TMtaThread&) = delete;
    TMtaThread& operator=(const TMtaThread&) = delete;

    // Whether the thread runs and has joined the apartment.
    [[nodiscard]] bool Joined() const { return FJoined; }

    // Runs `job` on the thread and returns true when it is done. Meanwhile the calling thread
    // still handles the messages other threads send it, so that a call of a client that waits for
    // the UI thread never waits for a job that waits for that call; a job asked for by one of
    // those messages, while another runs, is refused (false).
    bool Run(const std::function<void()>& job);

private:
    struct TEventDeleter {
        void operator()(HANDLE event) const { CloseHandle(event); }
    };
    using TEvent = std::unique_ptr<std::remove_pointer_t<HANDLE>, TEventDeleter>;

    void Serve(const TComFunctions& com);

    TEvent FJobReady;
    TEvent FJobDone;
    const std::function<void()>* FJob = nullptr;  // nullptr: leave
    bool FJoined = false;
    bool FRunning = false;
    std::thread FThread;
};

} // namespace Fw
