#pragma once

// The program's command line: it takes no arguments of its own, only the conventional --help,
// -h and --version, which are answered without a display.

#include <optional>

namespace CommandLine {

// Answers the command line where it asks for something other than the window: --help and -h
// print the usage on standard output, --version the program's name and version, and anything
// else the usage on standard error. Returns the exit code then (0, or 2 for an argument it does
// not know), and nothing when the window is to be shown (no arguments).
[[nodiscard]] std::optional<int> Answer(int argc, const char* const* argv);

} // namespace CommandLine
