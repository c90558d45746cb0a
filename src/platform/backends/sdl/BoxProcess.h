#pragma once

// SDL 2's X11 driver shows a message box in a child process it forks (so that the box's change of
// locale stays out of the program) and waits for that child, waiting again whenever a signal
// interrupts the wait; only where it cannot fork does it show the box in the program itself. A
// box must not outlive its program, and a program must not wait on its box when it is told to end.

namespace Fw {

// Held around SDL_ShowMessageBox. While it lives, a child forked by any thread of the program (the
// fork handler cannot tell SDL's box from another child, and the program forks no other) dies with
// the program, and ends at once if the program is gone before the child has set that up; SIGTERM,
// SIGINT or SIGHUP to the program ends the box as well as going to the handler that was there
// before.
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
