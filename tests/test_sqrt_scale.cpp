// The square-root scale computed in integers against the double formula it
// replaces: seeded random arguments of every range, values on and beside pixel
// boundaries, exact squares and the extremes of the 32-bit range.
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

// v from lo..hi onto p0..p1 as p0 + (p1 - p0) * sqrt(f) in double, truncated
// and held to 32 bits: the formula the integer path must agree with.
int32_t doubleFormula(int32_t v, int32_t lo, int32_t hi, int32_t p0, int32_t p1)
{
    const double f = hi == lo ? 0.0 : std::max(0.0, (double(v) - lo) / (double(hi) - lo));
    const double pixel = p0 + (double(p1) - p0) * std::pow(f, 0.5);
    return pixel >= INT32_MAX ? INT32_MAX : pixel <= INT32_MIN ? INT32_MIN : int32_t(pixel);
}

struct Args {
    int32_t v, lo, hi, p0, p1;
};

std::string describe(const Args &a)
{
    return "GrSqrtScale(" + std::to_string(a.v) + ", " + std::to_string(a.lo) + ", " +
           std::to_string(a.hi) + ", " + std::to_string(a.p0) + ", " + std::to_string(a.p1) + ")";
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

void expectSameAsDouble(const Args &a, int *failures)
{
    const int32_t want = doubleFormula(a.v, a.lo, a.hi, a.p0, a.p1);
    const int32_t got = GrSqrtScale(a.v, a.lo, a.hi, a.p0, a.p1);
    if (got != want && ++*failures <= 20)
        ADD_FAILURE() << describe(a) << " = " << got << ", the double formula gives " << want;
}

int casesPerKind()
{
    const char *env = std::getenv("VEKG_SQRT_SCALE_CASES");
    const long n = env ? std::atol(env) : 2500000;
    return n > 0 && n <= INT32_MAX ? int(n) : 2500000;
}

TEST(GrSqrtScale, SameAsTheDoubleFormulaForSeededRandomArguments)
{
    Args (*const generators[])(Rng &) = {plotLike, anywhere, besideABoundary, exactSquare};
    const int perGenerator = casesPerKind();
    int failures = 0;
    uint32_t seed = 1;
    for (auto generate : generators) {
        Rng rng(seed++);
        for (int i = 0; i < perGenerator; ++i)
            expectSameAsDouble(generate(rng), &failures);
    }
    EXPECT_EQ(failures, 0);
}

TEST(GrSqrtScale, SameAsTheDoubleFormulaAtTheExtremes)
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
                        expectSameAsDouble({v, lo, hi, p0, p1}, &failures);
    // Perfect squares over every pixel span up to 2^16 and both directions.
    for (int32_t s = 1; s <= 65536; s += s < 64 ? 1 : 997)
        for (int32_t k = 0; k <= s; k += 1 + s / 50)
            for (int32_t sign : {1, -1}) {
                const int64_t t = s <= 65535 ? int64_t(UINT32_MAX) / (int64_t(s) * s) : 1;
                expectSameAsDouble({int32_t(INT32_MIN + k * int64_t(k) * t), INT32_MIN,
                                    int32_t(INT32_MIN + s * int64_t(s) * t), 7, 7 + sign * s},
                                   &failures);
            }
    EXPECT_EQ(failures, 0);
}

TEST(GrSqrtScale, KnownValues)
{
    const struct {
        Args a;
        int32_t pixel;
    } cases[] = {
        {{2500, 0, 10000, 0, 100}, 50},   {{2500, 0, 10000, 100, 0}, 50},
        {{2501, 0, 10000, 0, 100}, 50},   {{2499, 0, 10000, 100, 0}, 50},
        {{10000, 0, 10000, 3, 9}, 9},     {{5, 5, 5, 3, 9}, 3},
        {{-50, 0, 10000, 100, 0}, 100},   {{0, 10000, 0, 0, 100}, 100},
        {{1, 0, 4, -10, -2}, -6},         {{3, 0, 4, -10, -2}, -3},
        {{40000, 0, 10000, 0, 100}, 200}, {{INT32_MAX, INT32_MIN, INT32_MAX, -1, 1}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GrSqrtScale(c.a.v, c.a.lo, c.a.hi, c.a.p0, c.a.p1), c.pixel) << describe(c.a);
}

} // namespace
