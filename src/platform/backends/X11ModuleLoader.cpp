/*
 * Picks, checks and loads the shared object that supplies the X11 backend. RunningProgramFile and
 * ChooseX11Module serve to find its path; LoadX11Module then resolves that path, asks
 * WhyReplaceable whether another user could swap the file, compares the stamp in its ELF notes
 * with the caller's, and only then calls dlopen. The order matters, because dlopen runs a
 * library's initialisers. Failures are raised as EPlatformError, except that WhyReplaceable
 * returns its reason as text, empty when it finds none.
 */
#include "backends/X11ModuleLoader.h"

#include "core/Exceptions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace Fw {

namespace {

std::string SystemError(int error)
{
    return std::strerror(error);
}

// The path with every link followed, or "" (and errno set) if it cannot be resolved.
std::string Resolved(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved != nullptr ? std::string(resolved.get()) : std::string();
}

std::string UserName(uid_t uid)
{
    // getpwuid returns static storage that a later lookup may overwrite, so the name is copied out
    // at once. A user without an entry becomes a text such as "uid 1234".
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : "uid " + std::to_string(uid);
}

// Whether a user other than `owner` may belong to the group `gid`: as a listed member, or with it
// as their primary group. A user's own group (Debian gives every user one) holds no one else.
bool GroupMayHoldOthers(gid_t gid, uid_t owner)
{
    const std::string ownerName = UserName(owner);
    const group* entry = getgrgid(gid);
    // A group that cannot be looked up counts as holding others, so doubt leads to a refusal.
    if (entry == nullptr)
        return true;
    for (char** member = entry->gr_mem; *member != nullptr; ++member)
        if (ownerName != *member)
            return true;
    // The member list need not name users who have the group as their primary one, so the whole
    // user database is walked for them.
    bool others = false;
    setpwent();
    while (const passwd* user = getpwent()) {
        if (user->pw_gid == gid && user->pw_uid != owner) {
            others = true;
            break;
        }
    }
    endpwent();
    return others;
}

// An open file, closed when it goes.
struct TFile {
    explicit TFile(int fd) : Fd(fd) {}
    // A copy would close the same descriptor twice.
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    ~TFile()
    {
        if (Fd >= 0)
            close(Fd);
    }
    const int Fd;
};

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, void* buffer, std::size_t size, off_t offset)
{
    // A short read, as at the end of the file, counts as a failure just like an error.
    return pread(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}

// The stamp in the notes of one PT_NOTE segment, or "".
std::string StampInNotes(const std::vector<unsigned char>& notes, std::size_t align)
{
    // Rounds up to the alignment: with 4, a name of 9 bytes takes 12 and a stamp of 17 takes 20.
    const auto padded = [align](std::size_t size) { return (size + align - 1) / align * align; };
    std::size_t at = 0;
    // `at` never passes the size, since `end` is checked before it is taken over, so the
    // subtraction cannot wrap.
    while (notes.size() - at >= 3 * sizeof(std::uint32_t)) {
        std::uint32_t header[3];
        std::memcpy(header, notes.data() + at, sizeof header);
        const std::size_t nameAt = at + sizeof header;
        const std::size_t descAt = nameAt + padded(header[0]);
        const std::size_t end = descAt + padded(header[1]);
        // The sizes come from the file. Each is also tested alone, because where size_t has 32
        // bits a huge one could wrap the sum and let `end` pass.
        if (header[0] > notes.size() || header[1] > notes.size() || end > notes.size())
            return "";
        if (header[0] == sizeof X11_MODULE_NOTE_NAME && header[2] == X11_MODULE_NOTE_TYPE
            && std::memcmp(notes.data() + nameAt, X11_MODULE_NOTE_NAME, sizeof X11_MODULE_NOTE_NAME) == 0) {
            const char* stamp = reinterpret_cast<const char*>(notes.data() + descAt);
            // The stored size counts the closing NUL; strnlen drops it, and stops at the size if
            // there is none.
            return std::string(stamp, strnlen(stamp, header[1]));
        }
        at = end;
    }
    return "";
}

} // namespace

std::string RunningProgramFile()
{
    char link[4096];
    const ssize_t length = readlink("/proc/self/exe", link, sizeof link);
    // readlink cuts a long path without an error and adds no NUL, so a completely filled buffer is
    // taken as a cut path.
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof link)
        throw EPlatformError("cannot find the program's own file (/proc/self/exe) to choose its X11 module");
    return std::string(link, static_cast<std::size_t>(length));
}

std::string ChooseX11Module(const std::string& program, const TX11ModulePlaces& places)
{
    const std::string tree = Resolved(places.BuildTree);
    // The slash keeps siblings out: for the tree /src/build, /src/build/app matches and
    // /src/build2/app does not. A tree that cannot be resolved matches nothing, which leaves the
    // installed module.
    if (!tree.empty() && program.size() > tree.size() && program.compare(0, tree.size(), tree) == 0
        && program[tree.size()] == '/')
        return places.Built;
    return places.Installed;
}

// Every folder on the way is checked as well as the file, since whoever can write a folder can
// rename what lies in it and put something else there.
std::string WhyReplaceable(const std::string& path)
{
    const std::string file = Resolved(path);
    if (file.empty())
        return path + " cannot be resolved: " + SystemError(errno);
    // "/", then each folder below it, then the file.
    std::vector<std::string> parts{"/"};
    // For /usr/lib/m.so this adds /usr, /usr/lib and, once find returns npos and substr takes the
    // whole path, the file itself.
    for (std::size_t slash = file.find('/', 1);; slash = file.find('/', slash + 1)) {
        parts.push_back(file.substr(0, slash));
        if (slash == std::string::npos)
            break;
    }
    const uid_t self = geteuid();
    for (const std::string& part : parts) {
        const bool last = &part == &parts.back();
        struct stat status;
        // The path was resolved, so a link met here was put in afterwards; lstat does not follow
        // it, and it fails the type test below.
        if (lstat(part.c_str(), &status) != 0)
            return part + " cannot be read: " + SystemError(errno);
        const bool folder = S_ISDIR(status.st_mode);
        const std::string what = (folder ? "the folder " : "the file ") + part;
        if (last ? !S_ISREG(status.st_mode) : !folder)
            return what + (last ? " is not a regular file" : " changed while it was being checked");
        if (status.st_uid != 0 && status.st_uid != self)
            return what + " belongs to " + UserName(status.st_uid) + ", neither root nor the user running the program";
        // In a sticky folder only an entry's owner may remove or rename it: others can add names,
        // never replace the ones below it that are checked here.
        if (folder && (status.st_mode & S_ISVTX) != 0)
            continue;
        if ((status.st_mode & S_IWOTH) != 0)
            return what + " can be written by every user";
        if ((status.st_mode & S_IWGRP) != 0 && GroupMayHoldOthers(status.st_gid, status.st_uid)) {
            const group* entry = getgrgid(status.st_gid);
            return what + " can be written by the group "
                   + (entry != nullptr ? std::string(entry->gr_name) : std::to_string(status.st_gid))
                   + ", which may hold other users";
        }
    }
    return "";
}

std::string ReadX11ModuleStamp(const std::string& path)
{
    const TFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Fd < 0)
        throw EPlatformError("cannot load the X11 module " + path + ": " + SystemError(errno));
    const int fd = file.Fd;
    ElfW(Ehdr) header;
    // The class and the program header size must match this process, because the structs read here
    // have its layout.
    if (!ReadAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || header.e_type != ET_DYN
        || header.e_phentsize != sizeof(ElfW(Phdr)))
        throw EPlatformError("cannot load the X11 module " + path + ": not a shared object of this system");
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        if (!ReadAt(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment)))
            throw EPlatformError("cannot load the X11 module " + path + ": its program headers cannot be read");
        // Note segments are small; a larger one is no note of ours.
        if (segment.p_type != PT_NOTE || segment.p_filesz > 65536)
            continue;
        std::vector<unsigned char> notes(segment.p_filesz);
        if (!ReadAt(fd, notes.data(), notes.size(), static_cast<off_t>(segment.p_offset)))
            throw EPlatformError("cannot load the X11 module " + path + ": its notes cannot be read");
        // Only an alignment of 8 changes the padding; any other value, 0 and 1 included, is read
        // as 4.
        if (std::string stamp = StampInNotes(notes, segment.p_align == 8 ? 8 : 4); !stamp.empty())
            return stamp;
    }
    return "";
}

TX11ModuleEntry LoadX11Module(const std::string& path, std::string_view stamp)
{
    struct stat status;
    // Asked first so that a missing module gets a message of its own.
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            throw EPlatformError("the X11 module is missing: " + path + " does not exist");
        throw EPlatformError("cannot load the X11 module " + path + ": " + SystemError(errno));
    }
    // The folders were checked along the resolved path, which is therefore the one loaded.
    const std::string file = Resolved(path);
    // If the file vanished after the stat, `file` is empty, and WhyReplaceable reports that it
    // cannot be resolved.
    if (const std::string why = WhyReplaceable(file); !why.empty())
        throw EPlatformError("refusing to load the X11 module " + path + ": " + why);
    const std::string found = ReadX11ModuleStamp(file);
    if (found.empty())
        throw EPlatformError("refusing to load the X11 module " + path + ": it carries no stamp (the program's is "
                             + std::string(stamp) + "), so it was not built with this program");
    if (found != stamp)
        throw EPlatformError("refusing to load the X11 module " + path
                             + ": it was built against another version of the program (its stamp is " + found
                             + ", the program's " + std::string(stamp) + ")");
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_NODELETE
    // keeps the code mapped, as the returned entry needs; the handle itself is not kept.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr)
        throw EPlatformError("cannot load the X11 module " + path + ": " + dlerror());
    const auto entry = reinterpret_cast<TX11ModuleEntry>(dlsym(module, X11_MODULE_ENTRY));
    if (entry == nullptr)
        throw EPlatformError("the X11 module " + path + " has no entry " + X11_MODULE_ENTRY);
    return entry;
}

} // namespace Fw
