// Shared pieces of the fuzz targets: a reader that takes settings and data
// from the fuzz input, an output directory on tmpfs, and the checks every
// target makes after each run (no leak, no stray file, files that decode).
#ifndef VEKG_FUZZ_COMMON_H
#define VEKG_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/vekg.h"

// Reads fixed-size values from the input; past its end every read gives 0.
class FuzzReader
{
  public:
    FuzzReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const
    {
        return pos_ >= size_;
    }
    uint8_t u8()
    {
        return pos_ < size_ ? data_[pos_++] : 0;
    }
    uint16_t u16()
    {
        return uint16_t(u8() | (u8() << 8));
    }
    uint32_t u32()
    {
        uint32_t v = u16();
        return v | (uint32_t(u16()) << 16);
    }
    int32_t i32()
    {
        return int32_t(u32());
    }
    // A value in lo..hi (inclusive), from two bytes.
    int32_t range(int32_t lo, int32_t hi)
    {
        uint32_t span = uint32_t(int64_t(hi) - lo + 1);
        return int32_t(int64_t(lo) + u16() % span);
    }
    // A text slice of up to maxLen input bytes, copied into an exactly sized
    // buffer that ends with a terminator; an input 0 byte ends it earlier.
    std::unique_ptr<char[]> text(size_t maxLen);
    // Null now and then, else text(maxLen).
    std::unique_ptr<char[]> textOrNull(size_t maxLen);

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A picture dimension: mostly -2..maxNormal, now and then a value the device
// refuses or one at its limits.
int32_t fuzzDimension(FuzzReader &in, int32_t maxNormal);
// Keeps accepted sizes cheap to draw: a surface the device would open that is
// larger than maxArea pixels gets a height of 1 to 4.
void boundArea(int32_t width, int32_t &height, int64_t maxArea);
// True when the device opens a surface of this size.
bool deviceAcceptsSize(int32_t width, int32_t height);

// The ten hourly series of a data block, the error ratios' as int32_t.
constexpr int kDataSeries = 10;
void dataSeries(VekData &d, int32_t *series[kDataSeries]);

// A private directory on tmpfs (or $TMPDIR) that the process works in.
const std::string &fuzzDir();
std::vector<std::string> dirEntries();
void clearDir();
std::vector<uint8_t> readBytes(const std::string &path);
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool exists(const std::string &path);

// Stop the run with a message: libFuzzer records the input as a crash.
[[noreturn]] void fuzzFail(const char *what, const std::string &detail = std::string());
#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fuzzFail(#cond, detail);                                                               \
    } while (0)

uint32_t liveBlocks();

// The state every run must leave behind: live allocator blocks as before, no
// registered GC, no frame buffer.
void checkCleanState(uint32_t blocksBefore, const std::string &context);

// What is at the target path after a run: absent, the earlier file, or a new
// picture of width x height that decodes (PNG with libpng, BMP by its header
// and size); the directory holds nothing else.
void checkOutcome(const std::string &target, bool written, bool hadEarlier,
                  const std::vector<uint8_t> &earlier, int32_t width, int32_t height, bool png,
                  const std::string &context);
// The files checkOutcome expects beside a run: the target alone when written, else the
// earlier file unchanged, or nothing.
void checkFilesLeft(const std::string &target, bool written, bool hadEarlier,
                    const std::vector<uint8_t> &earlier, const std::string &context);
// The little-endian 32-bit number at byte at (a BMP header's fields).
uint32_t le32(const std::vector<uint8_t> &bytes, size_t at);
// The bytes an earlier file at the target holds, recognisable in a failure.
std::vector<uint8_t> earlierFileBytes();

#endif
