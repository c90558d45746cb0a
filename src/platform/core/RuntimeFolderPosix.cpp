/*
 * Finds the user's runtime folder and accepts it only after checking its owner and mode.
 */
#include "core/RuntimeFolder.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace Fw {

bool IsPrivateFolder(const std::string& folder)
{
    struct stat info {};
    // stat follows links, so the target's owner and mode count: 0755 passes, 0775 fails on the
    // group's write bit.
    return !folder.empty() && folder.front() == '/' && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string UserRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && *runtime != '\0' ? runtime : "/run/user/" + std::to_string(getuid());
    return IsPrivateFolder(folder) ? folder : std::string();
}

} // namespace Fw
