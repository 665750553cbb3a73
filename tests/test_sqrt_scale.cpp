// The square-root scale against its definition: the pixel p0 + (p1 - p0) * sqrt(f)
// truncated towards zero is checked by the inequalities that define it, in exact
// multi-word integers, for seeded random arguments of every range, values on and
// beside pixel boundaries, exact squares and the extremes of the 32-bit range.
// VEKG_SQRT_SCALE_CASES=N sets the random cases per kind (default 2 500 000;
// emulated cross builds run fewer, a long run more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphs/graphs_private.h"
#include "support/rng.h"

namespace
{

// An unsigned number of four 32-bit digits, lowest first: wide enough for a
// product of three factors below 2^34.
struct Big {
    uint32_t digit[4];
};

Big times(const Big &x, uint64_t m)
{
    const uint32_t factor[2] = {uint32_t(m), uint32_t(m >> 32)};
    Big r = {{0, 0, 0, 0}};
    for (int j = 0; j < 2; ++j) {
        uint64_t carry = 0;
        for (int i = 0; i + j < 4; ++i) {
            const uint64_t sum = uint64_t(x.digit[i]) * factor[j] + r.digit[i + j] + carry;
            r.digit[i + j] = uint32_t(sum);
            carry = sum >> 32;
        }
    }
    return r;
}

Big product(uint64_t a, uint64_t b, uint64_t c)
{
    const Big one = {{1, 0, 0, 0}};
    return times(times(times(one, a), b), c);
}

int compare(const Big &a, const Big &b)
{
    for (int i = 3; i >= 0; --i) {
        if (a.digit[i] != b.digit[i])
            return a.digit[i] < b.digit[i] ? -1 : 1;
    }
    return 0;
}

struct Args {
    int32_t v, lo, hi, p0, p1;
};

std::string describe(const Args &a)
{
    return "GrSqrtScale(" + std::to_string(a.v) + ", " + std::to_string(a.lo) + ", " +
           std::to_string(a.hi) + ", " + std::to_string(a.p0) + ", " + std::to_string(a.p1) + ")";
}

// The exact pixel X = p0 + s t, with s the sign of p1 - p0 and t = |p1 - p0| sqrt(num / den).
class ExactPixel
{
  public:
    explicit ExactPixel(const Args &a)
    {
        num_ = int64_t(a.v) - a.lo;
        den_ = int64_t(a.hi) - a.lo;
        if (den_ < 0) {
            num_ = -num_;
            den_ = -den_;
        }
        span_ = int64_t(a.p1) - a.p0;
        p0_ = a.p0;
    }
    // f = 0, or no range: the pixel is p0 itself.
    bool atLowEnd() const
    {
        return den_ == 0 || num_ <= 0 || span_ == 0;
    }
    // The sign of X - c.
    int against(int64_t c) const
    {
        return span_ > 0 ? -rootAgainst(c - p0_) : rootAgainst(p0_ - c);
    }

  private:
    // The sign of a - t: a^2 den against span^2 num.
    int rootAgainst(int64_t a) const
    {
        if (a < 0)
            return -1;
        const uint64_t size = uint64_t(span_ < 0 ? -span_ : span_);
        return compare(product(uint64_t(a), uint64_t(a), uint64_t(den_)),
                       product(size, size, uint64_t(num_)));
    }
    int64_t num_, den_, span_, p0_;
};

// Whether pixel is X truncated towards zero and held to 32 bits.
bool isTruncatedPixel(const Args &a, int32_t pixel)
{
    const ExactPixel x(a);
    if (x.atLowEnd())
        return pixel == a.p0;
    if (pixel == INT32_MAX && x.against(INT32_MAX) >= 0)
        return true;
    if (pixel == INT32_MIN && x.against(INT32_MIN) <= 0)
        return true;
    if (pixel > 0) // pixel <= X < pixel + 1
        return x.against(pixel) >= 0 && x.against(int64_t(pixel) + 1) < 0;
    if (pixel < 0) // pixel - 1 < X <= pixel
        return x.against(int64_t(pixel) - 1) > 0 && x.against(pixel) <= 0;
    return x.against(-1) > 0 && x.against(1) < 0;
}

void expectExact(const Args &a, int *failures)
{
    const int32_t got = GrSqrtScale(a.v, a.lo, a.hi, a.p0, a.p1);
    if (!isTruncatedPixel(a, got) && ++*failures <= 20)
        ADD_FAILURE() << describe(a) << " = " << got << ", not the truncated exact pixel";
}

int32_t clamp32(int64_t x)
{
    return int32_t(x < INT32_MIN ? INT32_MIN : x > INT32_MAX ? INT32_MAX : x);
}

int32_t any32(Rng &rng)
{
    return int32_t(rng.next());
}

// A pixel pair p0, p1 (either order) spanning up to maxSpan, anywhere in 32 bits or near 0.
void pixels(Rng &rng, int32_t maxSpan, Args *a)
{
    const int64_t base = rng.chance(20) ? any32(rng) : rng.range(-100, 2000);
    const int64_t other = base + rng.range(-maxSpan, maxSpan);
    a->p0 = clamp32(base);
    a->p1 = clamp32(other);
}

// Plot-like arguments: small pixel spans, value ranges of every size.
Args plotLike(Rng &rng)
{
    Args a;
    const int32_t bits = rng.range(1, 31);
    a.lo = rng.chance(50) ? 0 : rng.range(-100000, 100000);
    a.hi = clamp32(int64_t(a.lo) + (rng.next() >> (32 - bits)) + 1);
    if (rng.chance(10))
        std::swap(a.lo, a.hi);
    const int64_t width = int64_t(a.hi) - a.lo;
    a.v = clamp32(a.lo + int64_t(double(width) * (rng.range(-50, 1100) / 1000.0)));
    pixels(rng, rng.chance(80) ? 2000 : 70000, &a);
    return a;
}

// All five arguments anywhere in 32 bits.
Args anywhere(Rng &rng)
{
    return {any32(rng), any32(rng), any32(rng), any32(rng), any32(rng)};
}

// v where span * sqrt(f) is an integer k, or a step or two beside it.
Args besideABoundary(Rng &rng)
{
    Args a;
    const int32_t span = rng.range(1, 65536);
    a.lo = rng.chance(30) ? any32(rng) : rng.range(-1000, 1000);
    a.hi = clamp32(int64_t(a.lo) + 1 + (rng.next() >> rng.range(0, 31)));
    const double width = double(a.hi) - double(a.lo);
    const double k = rng.range(0, span);
    const double exact = width * (k / span) * (k / span);
    a.v = clamp32(int64_t(a.lo) + std::llround(exact) + rng.range(-2, 2));
    a.p0 = rng.chance(30) ? any32(rng) : rng.range(-500, 500);
    a.p1 = clamp32(int64_t(a.p0) + (rng.chance(50) ? span : -span));
    return a;
}

// Exact squares: hi - lo = s^2 t and v - lo = k^2 t give exactly k pixels past p0.
Args exactSquare(Rng &rng)
{
    Args a;
    const int64_t s = rng.range(1, 65535);
    const int64_t t = rng.range(1, int32_t(std::min<int64_t>(1000, UINT32_MAX / (s * s))));
    const int64_t k = rng.range(0, int32_t(s));
    // lo anywhere that leaves room for hi = lo + s^2 t
    a.lo = int32_t(INT32_MIN + int64_t(rng.next()) % (int64_t(UINT32_MAX) - s * s * t + 1));
    a.hi = int32_t(a.lo + s * s * t);
    a.v = int32_t(a.lo + k * k * t);
    a.p0 = rng.range(-3000, 3000);
    a.p1 = int32_t(a.p0 + (rng.chance(50) ? s : -s));
    return a;
}

int casesPerKind()
{
    const char *env = std::getenv("VEKG_SQRT_SCALE_CASES");
    const long n = env ? std::atol(env) : 2500000;
    return n > 0 && n <= INT32_MAX ? int(n) : 2500000;
}

// The checker itself: answers one pixel off either way are refused, on both
// sides of zero and at the ends of the 32-bit range.
TEST(GrSqrtScale, CheckerRefusesTheNeighbours)
{
    const struct {
        Args a;
        int32_t pixel;
    } cases[] = {
        {{1, 0, 4, 0, 10}, 5},
        {{1, 0, 4, 0, -10}, -5},
        {{3, 0, 4, 0, 10}, 8},
        {{3, 0, 4, 0, -10}, -8},
        {{3, 0, 4, -10, -2}, -3},
        {{1, 0, 2, -1, 2}, 1},
        {{1, 0, 2, 0, 1}, 0},
        {{4, 0, 1, 0, INT32_MAX}, INT32_MAX},
        {{4, 0, 1, 0, INT32_MIN}, INT32_MIN},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(isTruncatedPixel(c.a, c.pixel)) << describe(c.a);
        if (c.pixel != INT32_MAX) {
            EXPECT_FALSE(isTruncatedPixel(c.a, c.pixel + 1)) << describe(c.a);
        }
        if (c.pixel != INT32_MIN) {
            EXPECT_FALSE(isTruncatedPixel(c.a, c.pixel - 1)) << describe(c.a);
        }
    }
}

TEST(GrSqrtScale, ExactForSeededRandomArguments)
{
    Args (*const generators[])(Rng &) = {plotLike, anywhere, besideABoundary, exactSquare};
    const int perGenerator = casesPerKind();
    int failures = 0;
    uint32_t seed = 1;
    for (auto generate : generators) {
        Rng rng(seed++);
        for (int i = 0; i < perGenerator; ++i)
            expectExact(generate(rng), &failures);
    }
    EXPECT_EQ(failures, 0);
}

TEST(GrSqrtScale, ExactAtTheExtremes)
{
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -65536,        -1,       0, 1, 2, 65535,
                              65536,     65537,         INT32_MAX - 1, INT32_MAX};
    const int32_t pixels[] = {INT32_MIN, INT32_MIN + 1, -65537, -65536,        -1,       0, 1,
                              65535,     65536,         65537,  INT32_MAX - 1, INT32_MAX};
    int failures = 0;
    for (int32_t v : values)
        for (int32_t lo : values)
            for (int32_t hi : values)
                for (int32_t p0 : pixels)
                    for (int32_t p1 : pixels)
                        expectExact({v, lo, hi, p0, p1}, &failures);
    // Perfect squares over every pixel span up to 2^16 and both directions.
    for (int32_t s = 1; s <= 65536; s += s < 64 ? 1 : 997)
        for (int32_t k = 0; k <= s; k += 1 + s / 50)
            for (int32_t sign : {1, -1}) {
                const int64_t t = s <= 65535 ? int64_t(UINT32_MAX) / (int64_t(s) * s) : 1;
                expectExact({int32_t(INT32_MIN + k * int64_t(k) * t), INT32_MIN,
                             int32_t(INT32_MIN + s * int64_t(s) * t), 7, 7 + sign * s},
                            &failures);
            }
    EXPECT_EQ(failures, 0);
}

// Pixels on a boundary (span * sqrt(f) a whole number) and just beside one, with
// answers worked out by hand: the week's plots of 960 x 600 pixels (downstream
// 380 up to 32, upstream 418 down to 583) over a scale top of 5500 or 27225,
// where 880 = 5500 * (66 / 165)^2 and 1375 = 5500 * (174 / 348)^2; and cases the
// double formula of older releases truncated to the pixel below, such as
// 2800 = 5887 * (20 / 29)^2 (240 pixels) and 5041 = 13456 * (71 / 116)^2 (213).
TEST(GrSqrtScale, KnownValues)
{
    const struct {
        Args a;
        int32_t pixel;
    } cases[] = {
        {{880, 0, 5500, 418, 583}, 484},
        {{879, 0, 5500, 418, 583}, 483},
        {{881, 0, 5500, 418, 583}, 484},
        {{1375, 0, 5500, 380, 32}, 206},
        {{1374, 0, 5500, 380, 32}, 206},
        {{1376, 0, 5500, 380, 32}, 205},
        {{220, 0, 5500, 418, 583}, 451},
        {{1980, 0, 5500, 418, 583}, 517},
        {{3520, 0, 5500, 418, 583}, 550},
        {{5500, 0, 5500, 380, 32}, 32},
        {{12100, 0, 27225, 418, 583}, 528},
        {{12099, 0, 27225, 418, 583}, 527},
        {{2800, 0, 5887, 380, 32}, 140},
        {{5041, 0, 13456, 380, 32}, 167},
        {{2695, 0, 5500, 400, -250}, -55},
        {{2695, 0, 5500, 400, -1060}, -622},
        {{2500, 0, 10000, 0, 100}, 50},
        {{2500, 0, 10000, 100, 0}, 50},
        {{2501, 0, 10000, 0, 100}, 50},
        {{2499, 0, 10000, 100, 0}, 50},
        {{10000, 0, 10000, 3, 9}, 9},
        {{5, 5, 5, 3, 9}, 3},
        {{-50, 0, 10000, 100, 0}, 100},
        {{0, 10000, 0, 0, 100}, 100},
        {{1, 0, 4, -10, -2}, -6},
        {{3, 0, 4, -10, -2}, -3},
        {{40000, 0, 10000, 0, 100}, 200},
        {{INT32_MAX, INT32_MIN, INT32_MAX, -1, 1}, 1},
        {{INT32_MAX, 0, 1, 0, 2}, 92681},
        {{INT32_MAX, 0, 1, 0, -2}, -92681},
        {{4, 0, 1, 0, INT32_MAX}, INT32_MAX},
        {{4, 0, 1, -1, INT32_MIN}, INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GrSqrtScale(c.a.v, c.a.lo, c.a.hi, c.a.p0, c.a.p1), c.pixel) << describe(c.a);
}

} // namespace
