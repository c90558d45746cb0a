// The process settings made at start-up (POSIX, GNU C library).

#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool OWN_ALLOCATOR = true;  // the sanitizer's allocator answers malloc, not the C library's
#else
constexpr bool OWN_ALLOCATOR = false;
#endif

TEST(ConfigureProcess, LargeBlocksStayMappedOneByOneAfterABiggerBlockIsFreed)
{
    if (OWN_ALLOCATOR)
        GTEST_SKIP() << "malloc is not the C library's here";
    // Left to itself the C library raises its mapping threshold to the size of each mapped block
    // freed, so that after a 4 MiB frame a 1 MiB bitmap would come from the heap and stay
    // resident when freed. Called through volatile pointers so that no pair is optimised away.
    Fw::ConfigureProcess();
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    release(allocate(4 << 20));
    const auto mapped = mallinfo2().hblks;
    void* block = allocate(1 << 20);
    EXPECT_EQ(mallinfo2().hblks, mapped + 1) << "the 1 MiB block is a mapping of its own";
    release(block);
    EXPECT_EQ(mallinfo2().hblks, mapped) << "freeing it returns the mapping";
}

} // namespace
