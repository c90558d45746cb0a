#include "backends/wayland/LostCompositor.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Fw {

std::string CompositorName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

std::string DescriptorNote(int error)
{
    // libwayland reports descriptors that the compositor sent and that could not be received
    // (no free slot for them) as EOVERFLOW.
    if (error != EMFILE && error != ENFILE && error != EOVERFLOW)
        return "";
    rlimit limit{};
    if (error == ENFILE)
        return " (the system has no more files to open)";
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return error == EMFILE ? " (the program has too many files open)" : "";
    return " (the program may have no more than " + std::to_string(limit.rlim_cur)
           + " files open at once, ulimit -n, and has reached that)";
}

void EndOnLostCompositor(int error)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // The other thread is writing the line and ends the process.
        for (;;)
            pause();
    }
    const std::string why = error == 0 || error == EPIPE || error == ECONNRESET
                                ? "the connection to it was closed"
                                : std::string("the connection to it failed: ") + std::strerror(error) + DescriptorNote(error);
    const std::string line = ProgramName() + ": Lost the Wayland compositor \"" + CompositorName() + "\": " + why + ".\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
}

TLostCompositorWatch::TLostCompositorWatch(wl_display* display)
{
    FStop = eventfd(0, EFD_CLOEXEC);
    if (FStop < 0)
        throw EPlatformError(std::string("Cannot watch the connection to the compositor: ") + std::strerror(errno));
    FThread = std::thread([this, socket = wl_display_get_fd(display)] { Watch(socket); });
}

TLostCompositorWatch::~TLostCompositorWatch()
{
    const std::uint64_t one = 1;
    (void)!write(FStop, &one, sizeof one);
    FThread.join();
    close(FStop);
}

void TLostCompositorWatch::Watch(int socket) const
{
    // No events asked for on the socket: poll reports a hang-up and errors whatever is asked.
    pollfd fds[2] = {{socket, 0, 0}, {FStop, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0)
            EndOnLostCompositor();
    }
}

} // namespace Fw
