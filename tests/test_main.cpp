// Test entry point: every test starts from the library's process state as a
// fresh process has it, and must leave the allocator's live blocks as it found
// them; a test that leaks is reported with the module and line of each block
// it left behind and fails the run.
#include <gtest/gtest.h>

#include <cstdio>

#include "gc/process_state.h"
#include "platform/slab_debug.h"

namespace
{

class LeakCheck : public ::testing::EmptyTestEventListener
{
  public:
    bool leaked = false;

  private:
    uint32_t before_ = 0;

    void OnTestStart(const ::testing::TestInfo &) override
    {
        SlabStats s;
        SlabGetStats(&s);
        before_ = s.liveBlocks;
        VekgResetProcessState();
    }

    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        SlabFailAfter(0);
        SlabStats s;
        SlabGetStats(&s);
        if (s.liveBlocks != before_) {
            std::fprintf(stderr, "LEAK in %s.%s: %u live blocks before, %u after\n",
                         info.test_suite_name(), info.name(), before_, s.liveBlocks);
            SlabReportLeaks(stderr);
            leaked = true;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto *check = new LeakCheck;
    ::testing::UnitTest::GetInstance()->listeners().Append(check);
    int rc = RUN_ALL_TESTS();
    if (check->leaked) {
        std::fprintf(stderr, "FAILED: a test left live allocator blocks behind\n");
        return 1;
    }
    return rc;
}
