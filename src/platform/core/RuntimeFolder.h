#pragma once

// The user's runtime folder (XDG_RUNTIME_DIR), where the per-user session bus has its socket,
// trusted only as the XDG base directory rules say it must be: the user's own, and no one else's
// to write to. POSIX only.

#include <string>

namespace Fw {

// Whether `folder` is an absolute path to a folder (through links) that belongs to the user running
// the program and that neither its group nor others may write to.
[[nodiscard]] bool IsPrivateFolder(const std::string& folder);

// $XDG_RUNTIME_DIR, or /run/user/<uid> where it is unset or empty, if that is a private folder
// (IsPrivateFolder); else empty: nothing in it can be trusted to be the user's.
[[nodiscard]] std::string UserRuntimeFolder();

} // namespace Fw
