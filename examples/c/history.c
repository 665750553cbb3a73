/* A C99 program using libvekg through its public header: it draws a value
 * history (a day of 15-minute samples) and a week of line statistics.
 * Usage: history [DIR]   writes DIR/history.png and DIR/linestats.png (DIR default ".") */
#include <stdio.h>
#include <string.h>

#include <vekg.h>

#define SAMPLES 96 /* 24 hours of 15-minute samples */

static int drawHistory(const char *base)
{
    int32_t values[SAMPLES];
    for (int i = 0; i < SAMPLES; ++i) {
        /* newest first: a load that peaks in the afternoon */
        int quarter = (SAMPLES + 56 - i) % SAMPLES;
        int fromPeak = quarter > 64 ? quarter - 64 : 64 - quarter;
        values[i] = 200 + (fromPeak < 40 ? (40 - fromPeak) * 25 : 0);
    }
    /* mode 2: hour labels, one bar per sample, samples 900 s apart */
    return ZovCreateImage(base, 600, 300, "W", 2, 900, SAMPLES, values);
}

static int drawLineStatistics(const char *base)
{
    VekData *data = VekAllocData(); /* zeroed, the week ending now, released when drawn */
    if (data == NULL)
        return -1;
    for (int i = 0; i < VEK_HOURS; ++i) {
        data->downRefRate[i] = 16000;
        data->downRate1[i] = 14000 + (i % 24) * 40;
        data->downFillRate[i] = 2000 + (i % 24) * 300;
        data->downBer[i] = (uint32_t)(i % 5);
        data->upRefRate[i] = 1200;
        data->upRate1[i] = 1000 + (i % 12) * 10;
        data->upFillRate[i] = 100 + (i % 24) * 20;
    }
    return VekDrawGraph(base, data);
}

int main(int argc, char **argv)
{
    const char *dir = argc > 1 ? argv[1] : ".";
    char base[4096];
    int failed = 0;

    snprintf(base, sizeof base, "%s/history", dir);
    if (drawHistory(base) != 0) {
        fprintf(stderr, "history: cannot write %s.png\n", base);
        failed = 1;
    }
    snprintf(base, sizeof base, "%s/linestats", dir);
    if (drawLineStatistics(base) != 0) {
        fprintf(stderr, "history: cannot write %s.png\n", base);
        failed = 1;
    }
    return failed;
}
