/*
 * Turns the arguments into one printed reply and its exit code, or into nothing when there are
 * none. The scan comes first and the reply after it, so --help wins over --version wherever it
 * stands.
 */
#include "app/CommandLine.h"

#include "core/SysUtils.h"

#include <cstdio>
#include <string_view>

namespace CommandLine {

namespace {

constexpr std::string_view VERSION = TARROWBY_VERSION;
constexpr const char* USAGE = "Usage: Tarrowby [--help | --version]\n";

} // namespace

std::optional<int> Answer(int argc, const char* const* argv)
{
    if (argc <= 1)
        return std::nullopt;
    // Started from a console, a program of the Windows GUI subsystem writes into it only once it
    // has joined it.
    Fw::UseParentConsole();
    bool help = false;
    // An unknown argument ends the scan at once: "--help --foo" prints only the error and gives 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument != "--version") {
            std::fprintf(stderr, "Tarrowby: unknown argument \"%s\"\n%s", argv[i], USAGE);
            return 2;
        }
    }
    if (help)
        std::printf("%sTimes two ways of filling a bitmap, in a window of its own.\n"
                    "  -h, --help   show this help and exit\n"
                    "  --version    show the version and exit\n",
                    USAGE);
    else
        std::printf("Tarrowby %.*s\n", static_cast<int>(VERSION.size()), VERSION.data());
    // Output is buffered, so a failed write may show only at this flush; it gives exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace CommandLine
