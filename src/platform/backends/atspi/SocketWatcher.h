#pragma once

// The bridge's helper thread: it waits until a bus connection has something to read or write, or
// a deadline of one passes, and then wakes the UI thread's loop, which does all the reading and
// answering. It touches no connection itself.

#include "backends/atspi/Bus.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

    std::function<void()> FWake;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TBusPoll> FPolls;
    bool FProcessed = true;
    bool FStopping = false;
    int FPipe[2] = {-1, -1};
    std::thread FThread;
};

} // namespace Fw
