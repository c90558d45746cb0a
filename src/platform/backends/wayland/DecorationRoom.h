#pragma once

// Room in the address space for what libdecor does. Its Cairo plugin and the Pango under it crash
// or abort (GLib's "creating thread '[pango] FcFontSetSort'") when an allocation fails, so under
// a limit on the address space (ulimit -v) a call into libdecor must never be what finds it
// exhausted: the room is looked for before each call that may load, draw or start a thread, and
// the program says it has too little memory where there is none.

namespace Fw {

// Raises EPlatformError, saying the program has too little memory, if the process has not
// DECORATION_ROOM of address space left; maps nothing that outlasts the call.
void CheckDecorationRoom();

// Threads started from now on without a stack size of their own (Pango's, under libdecor; the
// lost-compositor watch) take stacks of THREAD_STACK, not glibc's default of the stack limit
// (8 MiB of address space each): musl's 128 KiB serve the same libraries. A smaller default set
// before is kept.
void UseSmallThreadStacks();

} // namespace Fw
