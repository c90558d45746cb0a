#pragma once

// SDL's X11 driver shows a message box from a forked child process and waits for it. A box must
// not outlive its program, and a program must not wait on its box when it is told to end.

namespace Fw {

// Held around SDL_ShowMessageBox. While it lives, a process forked by this thread dies with its
// parent (and does not start at all if the parent is gone by then), and SIGTERM, SIGINT or SIGHUP
// to the program ends the box as well as going to the handler that was there before.
class TBoxProcessGuard {
public:
    TBoxProcessGuard();
    ~TBoxProcessGuard();
    TBoxProcessGuard(const TBoxProcessGuard&) = delete;
    TBoxProcessGuard& operator=(const TBoxProcessGuard&) = delete;

    // True once such a signal has ended the box: the box's failure is then no error.
    [[nodiscard]] bool EndedBySignal() const;
};

} // namespace Fw
