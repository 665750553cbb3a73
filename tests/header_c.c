/* The public header is plain C99: this file includes it, touches one symbol of
 * each kind through the shared library and checks a few record facts. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "vekg.h"

int main(void)
{
    GRect r = {10, 10, 20, 20};
    GRect d;
    ExtendRect(&d, &r, 2);
    if (d.left != 8 || d.bottom != 22)
        return 1;
    if (SetColorRGB(0, 0, 0) != 0x000000FFu)
        return 1;
    if (offsetof(GC, next) != 0 || offsetof(VekData, flags) != 0 || offsetof(VekData, time) != 4)
        return 1;
    if (g_fonts != 3 || gbmpdev.name == NULL)
        return 1;
    /* The library under test is the one this header belongs to. */
    if (strcmp(VekVersion(), VEKG_VERSION_STRING) != 0 || VEKG_VERSION_MAJOR != 1)
        return 1;
    if (ZovCreateImageAt(NULL, 100, 80, "V", 0, 60, 1, NULL, 0) != -1 || VekLastError() == 0)
        return 1;
    puts("C header ok");
    return 0;
}
