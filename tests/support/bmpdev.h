// Test helpers around the bitmap device: a fixture that registers a "BMP" GC
// for each test and closes and frees it at the end, and the allocator's count
// of live blocks.
#ifndef VEKG_TEST_BMPDEV_H
#define VEKG_TEST_BMPDEV_H

#include <gtest/gtest.h>

#include <string>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "platform/slab_debug.h"
#include "support/files.h"

inline uint32_t liveBlocks()
{
    SlabStats s;
    SlabGetStats(&s);
    return s.liveBlocks;
}

class BmpDeviceTest : public ::testing::Test
{
  protected:
    TempDir dir;
    GC *reg = nullptr;

    void SetUp() override
    {
        reg = RegisterDeviceGC(&gbmpdev);
        ASSERT_NE(reg, nullptr);
    }
    void TearDown() override
    {
        if (BmpOpenPictureOf(reg))
            CloseGC(reg);
        FreeGC(reg);
    }
    // Open the device on the path base (without extension).
    GC *open(const std::string &base, int32_t width, int32_t height, int32_t png)
    {
        GBmpOpenParams p = {base.c_str(), width, height, png};
        return OpenGC("BMP", &p);
    }
    // Open the device on a file of the test's directory.
    GC *openIn(const std::string &name, int32_t width, int32_t height, int32_t png)
    {
        return open(dir.file(name), width, height, png);
    }
};

#endif
