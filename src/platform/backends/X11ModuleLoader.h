#pragma once

// Finding and loading the X11 module (X11Module.h). The program loads code only from where it was
// installed or built: the installed module is an absolute path fixed when the program was built,
// and the build tree's module serves only the programs of that build tree; never a path found
// from the environment or relative to the program's folder, and never a file that a user other
// than root and the one running the program could have put there or replaced.

#include "backends/X11Module.h"

#include <string>
#include <string_view>

namespace Fw {

// The places a program was built to take its X11 module from, each an absolute path.
struct TX11ModulePlaces {
    std::string Installed;  // the module where `cmake --install` and the package put it
    std::string BuildTree;  // the build tree's top folder: the programs inside it...
    std::string Built;      // ...take the module the build tree made
};

// The running program's own file (/proc/self/exe). Raises EPlatformError if it cannot be read.
[[nodiscard]] std::string RunningProgramFile();

// The module that the program at `program` (an absolute path without links) loads: the build
// tree's for a program inside the build tree, else the installed one.
[[nodiscard]] std::string ChooseX11Module(const std::string& program, const TX11ModulePlaces& places);

// Why another user could replace the file at `path` or put another there (a sentence naming the
// file or folder at fault), or "" if only root and the running user can: every folder on its way,
// links followed, and the file itself must belong to root or to the running user and be writable
// by no one else. A group's write permission counts only where the group may hold someone else; a
// folder that anyone may write but whose entries only their owners may replace (the sticky bit of
// /tmp) counts as safe for what its owner's entries hold.
[[nodiscard]] std::string WhyReplaceable(const std::string& path);

// The stamp the module at `path` carries (X11Module.h), read from its file without loading it; ""
// if it carries none. Raises EPlatformError if the file is not a shared object of this system.
[[nodiscard]] std::string ReadX11ModuleStamp(const std::string& path);

// Loads the module at `path` and returns its entry, once the file is found safe from other users
// and carrying `stamp`; the module stays loaded to the end of the process. Raises EPlatformError,
// naming the file and what is wrong with it, and runs none of the module's code, if it is missing,
// replaceable by another user, or of another build.
[[nodiscard]] TX11ModuleEntry LoadX11Module(const std::string& path, std::string_view stamp);

} // namespace Fw
