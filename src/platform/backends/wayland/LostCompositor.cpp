#include "backends/wayland/LostCompositor.h"

#include "core/Exceptions.h"
#include "core/SysUtils.h"

#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Fw {

std::string CompositorName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

std::string DescriptorNote(int error)
{
    // libwayland reports descriptors that the compositor sent and that could not be received (no
    // free slot for them) as EOVERFLOW: the limit on open files, if the program is at it.
    if (error == EOVERFLOW) {
        const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            close(probe);
            return "";
        }
        error = errno;
    }
    return OpenFilesNote(error);
}

void EndOnLostCompositor(int error)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // The other thread is writing the line and ends the process.
        for (;;)
            pause();
    }
    // A compositor that went, or a connection that failed on our side (no descriptor left for what
    // the compositor sent, a request too large).
    const std::string line =
        error == 0 || error == EPIPE || error == ECONNRESET
            ? ProgramName() + ": Lost the Wayland compositor \"" + CompositorName()
                  + "\": the connection to it was closed.\n"
            : ProgramName() + ": The connection to the Wayland compositor \"" + CompositorName()
                  + "\" failed: " + std::strerror(error) + DescriptorNote(error) + ".\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
}

TLostCompositorWatch::TLostCompositorWatch(wl_display* display)
{
    FStop = eventfd(0, EFD_CLOEXEC);
    if (FStop < 0) {
        const int error = errno;
        throw EPlatformError("Cannot watch the connection to the Wayland compositor \"" + CompositorName()
                             + "\": eventfd: " + std::strerror(error) + OpenFilesNote(error) + ".");
    }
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
