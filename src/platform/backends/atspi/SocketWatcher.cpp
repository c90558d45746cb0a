#include "backends/atspi/SocketWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>

namespace Fw {

namespace {

// Enough for a loop around poll() and a wake-up, sanitizers included; the default would reserve
// megabytes of address space.
constexpr std::size_t STACK_SIZE = 256 * 1024;

} // namespace

TSocketWatcher::TSocketWatcher(std::function<void()> wake) : FWake(std::move(wake)) {}

void* TSocketWatcher::Run(void* watcher)
{
    static_cast<TSocketWatcher*>(watcher)->Watch();
    return nullptr;
}

TSocketWatcher::~TSocketWatcher()
{
    if (FStarted) {
        {
            const std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FChanged.notify_all();
        const char byte = 0;
        (void)!write(FPipe[1], &byte, 1);
        pthread_join(FThread, nullptr);
    }
    for (const int fd : FPipe)
        if (fd >= 0)
            close(fd);
}

void TSocketWatcher::WaitFor(std::vector<TBusPoll> polls)
{
    if (!FStarted && std::any_of(polls.begin(), polls.end(), [](const TBusPoll& p) { return p.Fd >= 0; })) {
        // Without the thread the bridge is still processed whenever the loop comes round.
        pthread_attr_t attributes;
        if (FPipe[0] < 0 && pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, STACK_SIZE);
        FStarted = pthread_create(&FThread, &attributes, &Run, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!FStarted)
        return;
    {
        const std::lock_guard lock(FMutex);
        FPolls = std::move(polls);
        FProcessed = true;
    }
    FChanged.notify_all();
    // A wait already under way takes the new sockets and deadlines.
    const char byte = 0;
    (void)!write(FPipe[1], &byte, 1);
}

void TSocketWatcher::Watch()
{
    for (;;) {
        std::vector<pollfd> fds{{FPipe[0], POLLIN, 0}};
        std::uint64_t deadline = UINT64_MAX;
        {
            // A wake-up the loop lost (its queue was full) is repeated after a while.
            std::unique_lock lock(FMutex);
            if (!FChanged.wait_for(lock, std::chrono::seconds(1), [this] { return FProcessed || FStopping; })) {
                lock.unlock();
                FWake();
                continue;
            }
            if (FStopping)
                return;
            for (const TBusPoll& p : FPolls)
                if (p.Fd >= 0) {
                    fds.push_back({p.Fd, p.Events, 0});
                    deadline = std::min(deadline, p.DeadlineUsec);
                }
        }
        int timeout = -1;
        if (deadline != UINT64_MAX) {
            const std::uint64_t now = MonotonicUsec();
            timeout = deadline <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((deadline - now + 999) / 1000, INT_MAX));
        }
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0)
            continue;
        if (fds[0].revents != 0) {
            char drain[64];
            while (read(FPipe[0], drain, sizeof drain) > 0) {
            }
            // Stopping, or new sockets to wait for: look again, unless a socket is ready as well.
            if (ready == 1)
                continue;
        }
        {
            const std::lock_guard lock(FMutex);
            if (FStopping)
                return;
            FProcessed = false;
        }
        FWake();
    }
}

} // namespace Fw
