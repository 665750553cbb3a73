// The built-in platform allocator: refused sizes, zero fill, the bookkeeping
// the leak check relies on, and the failure hook the fault tests use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "include/vekg_platform.h"
#include "platform/slab_debug.h"

namespace
{

SlabStats stats()
{
    SlabStats s;
    SlabGetStats(&s);
    return s;
}

TEST(Allocator, CallocRefusesProductsThatDoNotFit)
{
    // In 32 bits these products wrap to 0, 0xFFFFFFFE, 0 and 1. An unchecked multiplication would
    // turn the last into a one-byte block and report success.
    const struct {
        const char *name;
        uint32_t count, size;
    } cases[] = {
        {"2^16 x 2^16 wraps to 0 in 32 bits", 0x10000u, 0x10000u},
        {"max x 2", UINT32_MAX, 2},
        {"2^31 x 2", 0x80000000u, 2},
        {"max x max", UINT32_MAX, UINT32_MAX},
    };
    for (const auto &c : cases) {
        SlabStats before = stats();
        void *p = slab_dcalloc(c.count, c.size, "test", __LINE__);
        // Taken before the checks and the clean-up free, so the difference from before is the work
        // of this one call.
        SlabStats after = stats();
        EXPECT_EQ(p, nullptr) << c.name;
        if (p)
            slab_cbcontext_free(p, "test", __LINE__);
        EXPECT_EQ(after.attempts, before.attempts + 1) << c.name;
        EXPECT_EQ(after.allocations, before.allocations) << c.name;
        EXPECT_EQ(after.liveBlocks, before.liveBlocks) << c.name;
    }
}

TEST(Allocator, MallocRefusesSizesTheHostCannotAddressWithItsHeader)
{
    if (SIZE_MAX > UINT32_MAX)
        GTEST_SKIP() << "size_t is wider than 32 bits: every uint32_t size fits with the header";
    // With a 32-bit size_t, UINT32_MAX plus a header of any size no longer fits, so both entry
    // points must refuse before asking the host.
    EXPECT_EQ(slab_dmalloc(UINT32_MAX, "test", __LINE__), nullptr);
    EXPECT_EQ(slab_dcalloc(1, UINT32_MAX, "test", __LINE__), nullptr);
}

TEST(Allocator, CallocZeroFillsReusedMemory)
{
    // A freed block dirtied first is the likeliest to come back from calloc.
    const uint32_t size = 4000;
    // Memory fresh from the system is often zero already; without this dirty block the test could
    // pass even if calloc cleared nothing.
    auto *dirty = static_cast<uint8_t *>(slab_dmalloc(size, "test", __LINE__));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, size);
    slab_cbcontext_free(dirty, "test", __LINE__);
    // 1000 x 4 is the same 4000 bytes as the block just freed, which makes its reuse likely.
    auto *clean = static_cast<uint8_t *>(slab_dcalloc(1000, 4, "test", __LINE__));
    ASSERT_NE(clean, nullptr);
    uint32_t nonZero = 0;
    for (uint32_t i = 0; i < size; ++i)
        nonZero += clean[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    slab_cbcontext_free(clean, "test", __LINE__);
}

// Zeroed blocks of a large picture's size (mapped memory from 8 MiB on) and
// those just below it: zero, writable to their last byte, counted, and given
// back whole, also when reused at once.
TEST(Allocator, LargeZeroedBlocksAreZeroWritableAndGivenBack)
{
    const uint32_t mib = 1u << 20;
    // The first three sizes sit one byte below, on and one byte above the 8 MiB boundary, so both
    // ways of getting memory are run.
    for (uint32_t size : {8 * mib - 1, 8 * mib, 8 * mib + 1, 64 * mib + 4096}) {
        for (int round = 0; round < 2; ++round) {
            const SlabStats before = stats();
            auto *p = static_cast<uint8_t *>(slab_dcalloc(size, 1, "test", __LINE__));
            ASSERT_NE(p, nullptr) << size;
            // The count grows by the size asked for, without the header or any rounding to whole
            // pages.
            EXPECT_EQ(stats().liveBytes, before.liveBytes + size) << size;
            uint32_t nonZero = 0;
            // A step of 4093 is just under 4096, so no full 4 KiB page is skipped while the loop
            // stays short. The last byte is checked separately because the steps need not land on
            // it.
            for (uint32_t i = 0; i < size; i += 4093)
                nonZero += p[i] != 0;
            nonZero += p[size - 1] != 0;
            EXPECT_EQ(nonZero, 0u) << size;
            std::memset(p, 0x5A, size); // dirtied for the second round
            slab_cbcontext_free(p, "test", __LINE__);
            EXPECT_EQ(stats().liveBytes, before.liveBytes) << size;
            EXPECT_EQ(stats().liveBlocks, before.liveBlocks) << size;
        }
    }
}

TEST(Allocator, StatsCountBlocksBytesPeakAndAttempts)
{
    // Brings the peak down to the bytes live now; a higher peak left by an earlier test would
    // otherwise hide the 400 bytes added here.
    SlabResetPeak();
    SlabStats s0 = stats();
    void *a = slab_dmalloc(100, "test", __LINE__);
    void *b = slab_dcalloc(10, 30, "test", __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SlabStats s1 = stats();
    EXPECT_EQ(s1.liveBlocks, s0.liveBlocks + 2);
    // 100 bytes from malloc and 10 x 30 from calloc make 400.
    EXPECT_EQ(s1.liveBytes, s0.liveBytes + 400);
    EXPECT_EQ(s1.peakBytes, s0.liveBytes + 400);
    EXPECT_EQ(s1.allocations, s0.allocations + 2);
    EXPECT_EQ(s1.attempts, s0.attempts + 2);

    slab_cbcontext_free(a, "test", __LINE__);
    SlabStats s2 = stats();
    EXPECT_EQ(s2.liveBlocks, s0.liveBlocks + 1);
    EXPECT_EQ(s2.liveBytes, s0.liveBytes + 300);
    EXPECT_EQ(s2.peakBytes, s0.liveBytes + 400) << "the peak stays until reset";
    // A reset sets the peak to what is still live, the 300 bytes of b above the start, and not to
    // zero.
    SlabResetPeak();
    EXPECT_EQ(stats().peakBytes, s0.liveBytes + 300);

    slab_cbcontext_free(b, "test", __LINE__);
    slab_cbcontext_free(nullptr, "test", __LINE__); // a no-op
    SlabStats s3 = stats();
    EXPECT_EQ(s3.liveBlocks, s0.liveBlocks);
    EXPECT_EQ(s3.liveBytes, s0.liveBytes);
}

TEST(Allocator, FailHookFailsExactlyTheNthCallOnce)
{
    // The countdown is shared by malloc and calloc: the mixed calls below count as 1, 2 and 3, and
    // the third fails.
    SlabFailAfter(3);
    EXPECT_FALSE(SlabFailureDelivered());
    void *first = slab_dmalloc(8, "test", __LINE__);
    void *second = slab_dcalloc(1, 8, "test", __LINE__);
    EXPECT_FALSE(SlabFailureDelivered());
    // Taken after two successful calls, so the comparison with after covers the failing call
    // alone.
    SlabStats before = stats();
    void *third = slab_dcalloc(1, 8, "test", __LINE__);
    SlabStats after = stats();
    void *fourth = slab_dmalloc(8, "test", __LINE__);

    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_TRUE(SlabFailureDelivered());
    EXPECT_NE(fourth, nullptr) << "the failure is delivered once";
    EXPECT_EQ(after.attempts, before.attempts + 1) << "a failed call is an attempt";
    EXPECT_EQ(after.allocations, before.allocations) << "but not an allocation";

    // Arming again also clears the delivered flag that the third call set, which the last check of
    // fifth relies on.
    SlabFailAfter(1);
    SlabFailAfter(0); // disarmed before it fires
    void *fifth = slab_dmalloc(8, "test", __LINE__);
    EXPECT_NE(fifth, nullptr);
    EXPECT_FALSE(SlabFailureDelivered());
    // third is left out because it is null.
    for (void *p : {first, second, fourth, fifth})
        slab_cbcontext_free(p, "test", __LINE__);
}

TEST(Allocator, LeakReportNamesModuleAndLine)
{
    void *p = slab_dmalloc(24, "leaky.cpp", 4242);
    ASSERT_NE(p, nullptr);
    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Must run while p is still live, since a freed block is no longer a leak.
    uint32_t n = SlabReportLeaks(out);
    // The stream was just written; it has to be repositioned before it can be read.
    std::rewind(out);
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof line, out))
        text += line;
    std::fclose(out);
    slab_cbcontext_free(p, "test", __LINE__);
    // Other blocks live in the process may be reported too, so the count is a lower bound and the
    // text is searched for this block's line.
    EXPECT_GE(n, 1u);
    EXPECT_NE(text.find("leak: 24 bytes from leaky.cpp:4242"), std::string::npos) << text;
}

} // namespace
