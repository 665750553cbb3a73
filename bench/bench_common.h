// What the benchmark files share: the output directory (on /dev/shm when there
// is one), a finished frame decoded back from its PNG file, the encode floor
// (that frame written again by the library's PNG writer alone), the heap probe
// and the table that the summary is printed from.
#ifndef VEKG_BENCH_COMMON_H
#define VEKG_BENCH_COMMON_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The directory the pictures go to; created on first use.
const std::string &benchDir();
// Remove the directory and what the benchmarks left in it.
void removeBenchDir();

// A finished picture as the device held it at close: indices and palette
// (entries blue, green, red, alpha as the device keeps them).
struct Frame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> indices;
    uint8_t palette[256][4] = {};
    uint32_t paletteCount = 0;
};

// Decode an 8-bit palette PNG file; false when it is not one.
bool decodeFrame(const std::string &path, Frame *frame);
// fopen, BmpWritePng, fclose: the cost of writing the finished picture; 0 or -1.
int32_t writeFrame(const std::string &path, const Frame &frame);
bool sameFile(const std::string &a, const std::string &b);

// Heap use of one call, from the platform allocator's bookkeeping.
class HeapProbe
{
  public:
    void start();          // reset the peak; remember the live bytes
    uint64_t peak() const; // highest live bytes since start, less those live at start
  private:
    uint64_t base_ = 0;
};

// Figures the summary prints beside the timings, by benchmark name.
struct Extra {
    uint64_t peakHeap = 0;
    uint64_t frameBytes = 0;
    bool identical = true; // the floor's file equals the entry point's
};
std::map<std::string, Extra> &extras();

// A small fixed-seed generator, the same numbers on every host.
class Rng
{
  public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 1u) {}
    uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // lo..hi inclusive
    int32_t range(int32_t lo, int32_t hi)
    {
        return lo + int32_t(next() % uint32_t(hi - lo + 1));
    }

  private:
    uint32_t s_;
};

void registerGraphBenchmarks();
void registerPrimitiveBenchmarks();
// Pairs of link rates as the device measures them: links spread over 0..900
// Mbit/s, each link's pairs scattered a little around its rates; one pair in
// 500 a failed measurement (0, 0). Made once per count.
struct PairSet {
    std::vector<uint16_t> tx, rx;
};
const PairSet &pairsOf(int32_t count);

// One call of the graph of that name ("linestats", "history", "temperature",
// "powerline") writing base.png; -1 for an unknown name.
extern "C" int32_t benchOneCall(const char *name, const char *base);

#endif
