#pragma once

// The end of the program when the connection to the compositor is lost: one line on standard
// error naming the compositor, exit code 1, no exit handlers and no global destructors (they
// would talk to the dead connection).

#include <string>
#include <thread>

struct wl_display;

namespace Fw {

// The compositor as the user named it: WAYLAND_DISPLAY, or the default socket.
[[nodiscard]] std::string CompositorName();

// What to add to the message of a failed call whose errno is `error` when the cause is the
// limit on open files (ulimit -n): the limit, in a sentence's tail; empty for any other cause.
[[nodiscard]] std::string DescriptorNote(int error);

// Ends the process as above, `error` the errno that the connection failed with (0, EPIPE or
// ECONNRESET for a connection the compositor closed). Safe from any thread; if two threads get
// here, one line is written.
[[noreturn]] void EndOnLostCompositor(int error = 0);

// Sees the compositor go while the UI thread is busy (a run holds it for a while and reads
// nothing meanwhile): a thread waits for the connection's socket to hang up and then ends the
// process. It never reads the socket, so the UI thread's reading is left alone.
class TLostCompositorWatch {
public:
    explicit TLostCompositorWatch(wl_display* display);
    // Stops the thread; before the connection is closed, whose socket it watches.
    ~TLostCompositorWatch();
    TLostCompositorWatch(const TLostCompositorWatch&) = delete;
    TLostCompositorWatch& operator=(const TLostCompositorWatch&) = delete;

private:
    void Watch(int socket) const;

    int FStop = -1;  // an eventfd that wakes the thread to end it
    std::thread FThread;
};

} // namespace Fw
