#pragma once

// The bridge's helper thread: it waits until a bus connection has something to read or write, or
// a deadline of one passes, and then wakes the UI thread's loop, which does all the reading and
// answering. It touches no connection itself. The thread starts with the first socket to watch,
// on a small stack of its own: a program with no bus to watch has no thread for it.

#include "backends/atspi/Bus.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace Fw {

class TSocketWatcher {
public:
    // `wake` is called on the helper thread and must only ask the loop to come round.
    explicit TSocketWatcher(std::function<void()> wake);
    ~TSocketWatcher();
    TSocketWatcher(const TSocketWatcher&) = delete;
    TSocketWatcher& operator=(const TSocketWatcher&) = delete;

    // What to wait for from now on; the loop calls it once it has read everything it was woken for.
    void WaitFor(std::vector<TBusPoll> polls);

private:
    void Watch();
    static void* Run(void* watcher);

    std::function<void()> FWake;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TBusPoll> FPolls;
    bool FProcessed = true;
    bool FStopping = false;
    int FPipe[2] = {-1, -1};
    pthread_t FThread{};
    bool FStarted = false;
};

} // namespace Fw
