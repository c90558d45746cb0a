#pragma once

// The user's runtime folder (XDG_RUNTIME_DIR), where the per-user session bus has its socket,
// trusted only as the XDG base directory rules say it must be: the user's own, and no one else's
// to write to. POSIX only.

#include <string>

namespace Fw {

// A session bus address that names no bus: a transport no D-Bus library has, which libdbus fails at
// once, without starting a bus of its own as it would for an address that is unset.
inline constexpr const char* NO_SESSION_BUS = "disabled:";

// Whether `folder` is an absolute path to a folder (through links) that belongs to the user running
// the program and that neither its group nor others may write to.
[[nodiscard]] bool IsPrivateFolder(const std::string& folder);

// $XDG_RUNTIME_DIR, or /run/user/<uid> where it is unset or empty, if that is a private folder
// (IsPrivateFolder); else empty: nothing in it can be trusted to be the user's.
[[nodiscard]] std::string UserRuntimeFolder();

} // namespace Fw
