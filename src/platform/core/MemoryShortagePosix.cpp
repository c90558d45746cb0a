#include "core/MemoryShortage.h"

#include "core/SysUtils.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define FW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define FW_SANITIZED 1
#endif
#endif

namespace Fw {

namespace {

// How little room under the limit counts as used up. A failed allocation asks for more than is
// left, so what is left when a library gives up on one is below the size of the largest it makes
// at start-up: a font cache file, 5 MiB for a desktop's CJK fonts.
constexpr std::uint64_t NEARLY_USED_UP = std::uint64_t{16} << 20;

// The limit on the address space in bytes, or 0 where none is set.
std::uint64_t Limit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}

// The address space the process holds, in bytes, read from /proc/self/statm with calls a signal
// handler may make; 0 if it cannot be read.
std::uint64_t Held(long pageSize)
{
    const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    std::array<char, 64> text{};
    const ssize_t length = read(file, text.data(), text.size() - 1);
    close(file);
    std::uint64_t pages = 0;
    for (ssize_t i = 0; i < length && text[static_cast<std::size_t>(i)] >= '0' && text[static_cast<std::size_t>(i)] <= '9'; ++i)
        pages = pages * 10 + static_cast<std::uint64_t>(text[static_cast<std::size_t>(i)] - '0');
    return pages * static_cast<std::uint64_t>(pageSize);
}

bool NearLimit(long pageSize)
{
    const std::uint64_t limit = Limit();
    return limit != 0 && Held(pageSize) + NEARLY_USED_UP >= limit;
}

#ifndef FW_SANITIZED
// Made once, before any crash: the handlers only write it.
struct {
    std::array<char, 256> Line{};
    std::size_t Length = 0;
    long PageSize = 4096;
    std::terminate_handler Terminate = nullptr;
} Report;

[[noreturn]] void Exit()
{
    ssize_t written = write(STDERR_FILENO, Report.Line.data(), Report.Length);
    (void)written;
    _exit(1);
}

void OnCrash(int signal)
{
    if (NearLimit(Report.PageSize))
        Exit();
    // Not a shortage: the handler was set to go once (SA_RESETHAND), so the signal, raised again,
    // ends the process as it would have (once the handler returns, for it is blocked meanwhile).
    raise(signal);
}

void OnTerminate()
{
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            Exit();
        } catch (...) {
        }
    }
    Report.Terminate();
}
#endif

} // namespace

std::string TooLittleMemory()
{
    const std::uint64_t limit = Limit();
    if (limit == 0)
        return "Too little memory: the system has no more to give the program.";
    // In MiB with one decimal, rounded down: "35.2".
    const std::uint64_t tenths = limit * 10 >> 20;
    return "Too little memory: the program's address space, limited to " + std::to_string(tenths / 10) + "."
           + std::to_string(tenths % 10) + " MiB (ulimit -v), is used up.";
}

bool NearAddressSpaceLimit()
{
    return NearLimit(sysconf(_SC_PAGESIZE));
}

void ReportMemoryShortage()
{
#ifndef FW_SANITIZED
    if (Limit() == 0 || Report.Length != 0)
        return;
    const std::string line = ProgramName() + ": " + TooLittleMemory() + "\n";
    Report.Length = std::min(line.size(), Report.Line.size());
    std::memcpy(Report.Line.data(), line.data(), Report.Length);
    Report.PageSize = sysconf(_SC_PAGESIZE);
    struct sigaction action {};
    action.sa_handler = OnCrash;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    // GLib ends the process where it cannot start a thread (Pango's, under libdecor's title bar on
    // Wayland): with a breakpoint (SIGTRAP), or an abort.
    sigaction(SIGTRAP, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);
    Report.Terminate = std::set_terminate(OnTerminate);
#endif
}

} // namespace Fw
