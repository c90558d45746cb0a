#pragma once

// Running out of address space under a limit (`ulimit -v`), told as such. A library that fails an
// allocation at start-up may crash or abort rather than return an error (fontconfig crashes while
// it loads its configuration; nlohmann-json allocates while it frees a half-read document; GLib
// aborts where it cannot start a thread), and a window system library may report the failure as
// a lost or missing display. One implementation per system
// (MemoryShortagePosix.cpp, MemoryShortageWin32.cpp).

#include <string>

namespace Fw {

// Until the process ends, a crash (SIGSEGV, SIGBUS), GLib's end of the process (SIGTRAP, an
// abort) or a std::bad_alloc that ends the program through std::terminate, while the address space
// is nearly used up under its limit, prints the one line of TooLittleMemory on standard error and
// exits with code 1. Any other crash stays a crash. Costs nothing and changes nothing where no
// limit is set, and in the sanitizer builds, whose own reports come first.
void ReportMemoryShortage();

// Whether the address space is nearly used up under its limit: the next allocation of a library
// may well have failed for it. False where no limit is set.
[[nodiscard]] bool NearAddressSpaceLimit();

// What the program says when it has too little memory: the limit named where one is set.
[[nodiscard]] std::string TooLittleMemory();

} // namespace Fw
