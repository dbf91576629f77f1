#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>

// The allocator's settings are the program's, made in main(): a store, as every test and tool makes one, leaves them
// alone. Left alone, the C library raises the size from which a block gets pages of its own to that of the largest
// such block freed (up to 32 MiB); once set, that size stays where it was set. The blocks are larger than any free
// space the heap keeps at its end, which would serve them without either.
TEST(ProcessMemory, MakingAStoreLeavesTheAllocatorAsItWas)
{
    StoreFixture fixture;
    {
        const auto store = fixture.makeStore();
    }
    volatile char *large = static_cast<char *>(std::malloc(30 << 20));
    ASSERT_NE(large, nullptr);
    large[0] = 1;
    std::free(const_cast<char *>(large));
    const size_t apart = mallinfo2().hblks;
    volatile char *medium = static_cast<char *>(std::malloc(16 << 20));
    ASSERT_NE(medium, nullptr);
    medium[0] = 1;
    const size_t apartWithMedium = mallinfo2().hblks;
    std::free(const_cast<char *>(medium));
    EXPECT_EQ(apartWithMedium, apart) << "a block of 16 MiB got pages of its own after one of 30 MiB was freed";
}
#endif
