/* A host program with functions of its own under two of the library's names,
 * as an LED driver might define SetColorRGB. Built twice, with and without
 * HOST_DEFINES_LIBRARY_NAMES: both must write the same picture, since the
 * library's own calls bind to its own functions. Exported data stays shared:
 * the frame buffer the program reads is the one the library draws into.
 * With HOST_DEFINES_ALLOCATOR the program brings its own platform allocator,
 * which the library then uses for every block.
 * Usage: host_names BASE   (writes BASE.png) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vekg.h"

#ifdef HOST_DEFINES_LIBRARY_NAMES
uint32_t SetColorRGB(int32_t red, int32_t green, int32_t blue)
{
    return (uint32_t)(red | green | blue) & 1u; /* the host's own meaning */
}

GC *AllocGC(void)
{
    return NULL;
}
#endif

#ifdef HOST_DEFINES_ALLOCATOR
static int32_t hostBlocks = 0;

void *slab_dmalloc(uint32_t size, const char *module, int32_t line)
{
    (void)module;
    (void)line;
    ++hostBlocks;
    return malloc(size ? size : 1);
}

void *slab_dcalloc(uint32_t count, uint32_t size, const char *module, int32_t line)
{
    (void)module;
    (void)line;
    ++hostBlocks;
    return calloc(count ? count : 1, size ? size : 1);
}

void slab_cbcontext_free(void *block, const char *module, int32_t line)
{
    (void)module;
    (void)line;
    --hostBlocks;
    free(block);
}
#endif

static int sharedData(const char *base)
{
    char name[512];
    GC *gc;
    int ok;
    snprintf(name, sizeof name, "%s-data", base);
    gc = grInit(name, 16, 4, 1);
    if (gc == NULL)
        return 0;
    grSetColorEntry(gc, 5, 250, 20, 20);
    grSetColor(gc, 5);
    grLine(gc, 0, 2, 15, 2);
    /* Index 0 is the black of grInit, 1 the first colour drawn. */
    ok = g_pMainBuffer != NULL && g_pMainBuffer[2 * 16 + 7] == 1 && g_pMainBuffer[7] == 0;
    return grClose(gc) == 0 && ok && g_pMainBuffer == NULL && g_fonts == 3 &&
           g_font[2].height == 14;
}

int main(int argc, char **argv)
{
    static const int32_t samples[] = {120, 340, 80, 0, 260, 410, 190, 55, 300, 230, 15, 90};
    if (argc != 2)
        return 2;
    if (ZovCreateImageAt(argv[1], 200, 120, "W", 2, 900, 12, samples, 1718445600) != 0) {
        fprintf(stderr, "host_names: no picture (reason %d)\n", (int)VekLastError());
        return 1;
    }
    if (!sharedData(argv[1])) {
        fprintf(stderr, "host_names: the program does not see the library's frame buffer\n");
        return 1;
    }
#ifdef HOST_DEFINES_ALLOCATOR
    {
        VekData *data = VekAllocData();
        int32_t held = hostBlocks;
        slab_cbcontext_free(data, "host_names", __LINE__);
        if (data == NULL || held != 1 || hostBlocks != 0) {
            fprintf(stderr, "host_names: the library did not use the program's allocator\n");
            return 1;
        }
    }
#endif
    return 0;
}
