// Times that the C library cannot break down, for the paths where localtime
// returns null. Only a 64-bit time_t has them; a 32-bit one covers 1901-2038.
#ifndef VEKG_TEST_CLOCK_H
#define VEKG_TEST_CLOCK_H

#include <ctime>
#include <limits>

inline bool haveUnrepresentableTime()
{
    return sizeof(std::time_t) >= 8;
}

// A time whose year does not fit the broken-down time's int.
inline std::time_t unrepresentableTime()
{
    return std::numeric_limits<std::time_t>::max();
}

#define SKIP_WITHOUT_UNREPRESENTABLE_TIME()                                                        \
    do {                                                                                           \
        if (!haveUnrepresentableTime())                                                            \
            GTEST_SKIP() << "time_t is 32 bits: every value has a broken-down time";               \
    } while (0)

#endif
