// A small fixed-seed generator for seeded random tests: the same numbers on every host.
#ifndef VEKG_TEST_RNG_H
#define VEKG_TEST_RNG_H

#include <cstdint>

class Rng
{
  public:
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 1u) {}
    uint32_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // lo..hi inclusive.
    int32_t range(int32_t lo, int32_t hi)
    {
        return lo + int32_t(next() % uint32_t(hi - lo + 1));
    }
    bool chance(int percent)
    {
        return range(0, 99) < percent;
    }

  private:
    uint32_t s_;
};

#endif
