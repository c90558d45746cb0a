// A module that must never run: the moment it is loaded, and again if its entry is called, it
// writes the file named by TARROWBY_TEST_MARKER. Built with the stamp of this build (what a
// planted copy would carry), with another stamp (a module of another build), or with none.

#include "backends/X11Module.h"

#include <cstdio>
#include <cstdlib>

#ifdef MARKER_STAMP_OF_THIS_BUILD
#include "backends/X11ModuleStamp.h"
#endif

namespace {

void Mark(const char* what)
{
    const char* path = std::getenv("TARROWBY_TEST_MARKER");
    if (path == nullptr)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fputs(what, file);
        std::fclose(file);
    }
}

[[gnu::constructor]] void Loaded()
{
    Mark("loaded\n");
}

#if defined(MARKER_STAMP_OF_THIS_BUILD)
[[gnu::section(".note.tarrowby"), gnu::used]] constexpr Fw::TX11ModuleNote NOTE = Fw::MakeX11ModuleNote(Fw::X11_MODULE_STAMP);
#elif defined(MARKER_STAMP)
[[gnu::section(".note.tarrowby"), gnu::used]] constexpr Fw::TX11ModuleNote NOTE = Fw::MakeX11ModuleNote(MARKER_STAMP);
#endif

} // namespace

extern "C" Fw::IBackend* TarrowbyCreateX11Backend(Fw::IRenderer* /*renderer*/)
{
    Mark("called\n");
    std::abort();
}
