// The allocator's start-up set-up: memory that a frame frees is still the
// process's when the next frame asks for it again, so touching it again
// costs no page faults.

#include "ProcessMemory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Allocates count blocks of size bytes, writes every page of each, frees
// them all, and returns the minor page faults that took.
long FaultsOfOneFrame(size_t count, size_t size)
{
    const long before = MinorFaults();
    std::vector<void*> blocks(count);
    for (void*& block : blocks) {
        block = std::malloc(size);
        if (block)
            std::memset(block, 0x5a, size);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
    return MinorFaults() - before;
}

class FrameMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zqm::KeepFrameMemory(); }
    void SetUp() override
    {
#ifdef ZQM_ADDRESS_SANITIZER
        GTEST_SKIP() << "AddressSanitizer's allocator stands in for the C library's";
#endif
    }
};

constexpr long kPage = 4096;

// What the GL driver does on every frame of a large model: some hundreds of
// blocks of tens of kilobytes, 25 MB in all, freed at the end of the frame.
TEST_F(FrameMemory, ManySmallBlocksFreedAtTheTopOfTheHeapAreKept)
{
    const size_t count = 400, size = 64 * 1024;
    FaultsOfOneFrame(count, size);
    const long faults = FaultsOfOneFrame(count, size);
    EXPECT_LT(faults, long(count * size / kPage / 50)) << "the frame's memory was given back and faulted in again";
}

// The driver's copies of a model's vertex arrays: blocks of megabytes, which
// the allocator would otherwise map afresh for each allocation.
TEST_F(FrameMemory, BlocksOfMegabytesAreReused)
{
    const size_t count = 4, size = 3 * 1024 * 1024;
    FaultsOfOneFrame(count, size);
    const long faults = FaultsOfOneFrame(count, size);
    EXPECT_LT(faults, long(count * size / kPage / 50)) << "the blocks were mapped afresh";
}

} // namespace
