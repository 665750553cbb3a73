/* A bar chart of six values with the gr layer: custom.png (320 x 200) in the current directory. */
#include <stdio.h>
#include <vekg.h>

int main(void)
{
    static const int32_t values[6] = {12, 30, 22, 41, 18, 35};
    char label[8];
    GC *gc = grInit("custom", 320, 200, 1); /* PNG */
    if (gc == NULL)
        return 1;
    grSetColorEntry(gc, 0, 255, 255, 255); /* background */
    grSetColorEntry(gc, 1, 40, 40, 40);    /* axes and text */
    grSetColorEntry(gc, 2, 248, 168, 40);  /* bars */
    grSetColor(gc, 0);
    grSetFillColor(gc, 0);
    grFillRect(gc, 0, 0, 319, 199);
    grSetColor(gc, 1);
    grLine(gc, 30, 170, 310, 170); /* time axis */
    grLine(gc, 30, 170, 30, 10);   /* value axis */
    grSetTextAlign(gc, 1, 0);      /* centred, below the anchor */
    for (int i = 0; i < 6; ++i) {
        int32_t x = 50 + i * 45, top = 170 - values[i] * 3;
        grSetColor(gc, 2);
        grSetFillColor(gc, 2);
        grFillRect(gc, x - 15, top, x + 15, 169);
        grSetColor(gc, 1);
        snprintf(label, sizeof label, "%d", (int)values[i]);
        grText(gc, x, 174, label);
    }
    grClose(gc); /* writes custom.png */
    return 0;
}
