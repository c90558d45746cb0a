#include "backends/sdl/BoxProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iterator>
#include <mutex>

namespace Fw {

namespace {

constexpr int BOX_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The parent showing a box, or 0; read by the fork handler in the child.
std::atomic<pid_t> BoxParent{0};

// The box's process id, written by the child itself into a pipe, where the parent's signal
// handler reads it: the parent only learns it from SDL after the box ends. A pipe needs no
// memory, which a box showing an out-of-memory error may not have.
int ChildPipe[2] = {-1, -1};
std::atomic<bool> EndedBySignalFlag{false};
struct sigaction SavedActions[std::size(BOX_SIGNALS)];

void InChild()
{
    const pid_t parent = BoxParent.load();
    if (parent == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended between the fork and the line above; its death signal is then
    // never sent.
    if (getppid() != parent)
        _exit(1);
    const pid_t self = getpid();
    if (ChildPipe[1] >= 0 && write(ChildPipe[1], &self, sizeof self) != static_cast<ssize_t>(sizeof self))
        return;  // the box then ends with its parent only
}

void EndBoxOnSignal(int signal, siginfo_t* info, void* context)
{
    pid_t child = 0;
    if (getpid() == BoxParent.load() && ChildPipe[0] >= 0
        && read(ChildPipe[0], &child, sizeof child) == static_cast<ssize_t>(sizeof child) && child > 0) {
        EndedBySignalFlag.store(true);
        kill(child, SIGKILL);
    }
    for (std::size_t i = 0; i < std::size(BOX_SIGNALS); ++i) {
        if (BOX_SIGNALS[i] != signal)
            continue;
        const struct sigaction& before = SavedActions[i];
        if (before.sa_flags & SA_SIGINFO) {
            if (before.sa_sigaction != nullptr)
                before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler == SIG_DFL) {
            // What the signal would have done: end the program (its box ends with it).
            sigaction(signal, &before, nullptr);
            raise(signal);
        } else if (before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
        }
    }
}

void Prepare()
{
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, InChild); });
}

} // namespace

TBoxProcessGuard::TBoxProcessGuard()
{
    Prepare();
    if (pipe2(ChildPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        ChildPipe[0] = ChildPipe[1] = -1;
    EndedBySignalFlag.store(false);
    BoxParent.store(getpid());
    struct sigaction action{};
    action.sa_sigaction = EndBoxOnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(BOX_SIGNALS); ++i)
        sigaction(BOX_SIGNALS[i], &action, &SavedActions[i]);
}

TBoxProcessGuard::~TBoxProcessGuard()
{
    for (std::size_t i = 0; i < std::size(BOX_SIGNALS); ++i)
        sigaction(BOX_SIGNALS[i], &SavedActions[i], nullptr);
    BoxParent.store(0);
    for (int& end : ChildPipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

bool TBoxProcessGuard::EndedBySignal() const
{
    return EndedBySignalFlag.load();
}

} // namespace Fw
