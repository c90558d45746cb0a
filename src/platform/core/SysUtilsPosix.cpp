// The POSIX side of the run-time library: process settings, the local clock, the program's name
// and the locale's time separator.

#include "core/LocaleTime.h"
#include "core/SysUtils.h"

#include "core/SysUtilsSystem.h"

#include <clocale>
#include <ctime>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace Fw {

namespace {

struct TIconvCloser {
    void operator()(void* converter) const { iconv_close(static_cast<iconv_t>(converter)); }
};

// `text` in the character set `codeset` as UTF-8; nothing for an unknown character set or for a
// sequence that is invalid or incomplete in it.
std::optional<std::string> ToUtf8(std::string_view text, const char* codeset)
{
    const iconv_t opened = iconv_open("UTF-8", codeset);
    if (opened == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    const std::unique_ptr<void, TIconvCloser> converter(opened);
    std::string input(text);
    // Eight bytes of UTF-8 for each byte is more than any character set needs; running short
    // would fail the conversion, never cut the text.
    std::string output(input.size() * 8 + 16, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    constexpr auto FAILED = static_cast<std::size_t>(-1);
    if (iconv(opened, &in, &inLeft, &out, &outLeft) == FAILED
        || iconv(opened, nullptr, nullptr, &out, &outLeft) == FAILED)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace

void MarkRunning(std::string_view /*id*/)
{
    // Package managers replace a running program's files safely: nothing needs to know.
}

void UseParentConsole()
{
    // A POSIX program's standard streams are always those it was started with.
}

void ConfigureProcess()
{
    // Frames and bitmaps are large blocks that come and go with the window's size. Keeping every
    // such block out of the heap returns its memory when it is freed; with the C library's
    // adaptive threshold a resize could leave megabytes resident for good.
    constexpr int LARGE_BLOCK = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
    mallopt(M_TRIM_THRESHOLD, LARGE_BLOCK);
}

TDateTime LocalClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm fields{};
    localtime_r(&now.tv_sec, &fields);
    return EncodeTime(fields.tm_hour, fields.tm_min, fields.tm_sec,
                      static_cast<int>(now.tv_nsec / 1'000'000));
}

std::string ProgramPath()
{
    return program_invocation_short_name;
}

std::string TimeSeparatorOfLocale(std::string_view timeFormat, const char* codeset)
{
    const auto format = ToUtf8(timeFormat, codeset);
    return format ? TimeSeparatorFromTimeFormat(*format) : ":";
}

std::string ReadLocaleTimeSeparator()
{
    // An unknown or broken locale leaves the C library in the "C" locale; say so with the colon
    // rather than trusting whatever that locale's format happens to be.
    if (std::setlocale(LC_TIME, "") == nullptr)
        return ":";
    const char* timeFormat = nl_langinfo(T_FMT);
#ifdef __GLIBC__
    // The character set of the time texts themselves: the program leaves LC_CTYPE, which CODESET
    // describes, at "C".
    const char* codeset = nl_langinfo(_NL_TIME_CODESET);
#else
    const char* codeset = nl_langinfo(CODESET);
#endif
    if (timeFormat == nullptr || codeset == nullptr)
        return ":";
    return TimeSeparatorOfLocale(timeFormat, codeset);
}

int SpareFilesError(int count)
{
    std::vector<int> opened;
    int error = 0;
    while (static_cast<int>(opened.size()) < count) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            break;
        }
        opened.push_back(fd);
    }
    for (const int fd : opened)
        close(fd);
    return error;
}

std::string OpenFilesNote(int error)
{
    if (error == ENFILE)
        return " (the system has no more files to open)";
    if (error != EMFILE)
        return "";
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return " (the program has too many files open)";
    return " (the program may have no more than " + std::to_string(limit.rlim_cur)
           + " files open at once, ulimit -n, and has reached that)";
}

} // namespace Fw
