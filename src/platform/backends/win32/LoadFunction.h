#pragma once

// Included only by this folder's .cpp files, after <windows.h>.

namespace Fw {

// Looks up `name` in `module` into the typed pointer `function`: null where the system has no such
// function, so that the program still starts on systems without it.
template <class F>
void LoadFunction(HMODULE module, const char* name, F& function)
{
    // Through the generic function pointer type: a cast between other function types is suspect.
    function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace Fw
