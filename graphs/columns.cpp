// Series with unknown samples: the columns a sample reaches, the pale bands
// over the columns that only unknown samples reach, and the runs of known
// samples drawn as series of their own where they stand.
#include "graphs/graphs_private.h"

int32_t GrSampleColumn(const GrFrame *frame, int32_t n, int32_t k)
{
    const GPoint in = {n - 1 - k, 0};
    GPoint out;
    GrFrameMapPoint(frame, &in, &out);
    return out.x;
}

bool GrHasUnknown(const int32_t *values, int32_t n, int32_t unknown)
{
    for (int32_t i = 0; i < n; ++i) {
        if (values[i] == unknown)
            return true;
    }
    return false;
}

void GrDrawGapBands(const GrFrame *frame, const int32_t *values, int32_t n, int32_t unknown,
                    int32_t top, int32_t bottom)
{
    GC *gc = frame->gc;
    const GRect &plot = frame->plot;
    grSetColor(gc, GR_PALE_YELLOW);
    grSetFillColor(gc, GR_PALE_YELLOW);
    for (int32_t a = 0; a < n; ++a) {
        if (values[a] != unknown)
            continue;
        int32_t b = a; // the run of unknown elements a..b
        while (b + 1 < n && values[b + 1] == unknown)
            ++b;
        int32_t left = b + 1 < n ? GrSampleColumn(frame, n, b) + 1 : plot.left;
        int32_t right = a > 0 ? GrSampleColumn(frame, n, a - 1) - 1 : plot.right;
        if (left < plot.left)
            left = plot.left;
        if (right > plot.right)
            right = plot.right;
        if (left <= right)
            grFillRect(gc, left, top, right, bottom);
        a = b;
    }
}

void GrForEachKnownRun(GrFrame *frame, const int32_t *values, int32_t n, int32_t unknown,
                       GrRunFn fn, void *context)
{
    const GRect view = frame->view;
    for (int32_t s = 0; s < n; ++s) {
        if (values[s] == unknown)
            continue;
        int32_t length = 1;
        while (s + length < n && values[s + length] != unknown)
            ++length;
        // Element s + j stands at x = n - 1 - s - j; as a series of its own at length - 1 - j.
        const int32_t shift = n - s - length;
        frame->view.left = view.left - shift;
        frame->view.right = view.right - shift;
        fn(frame, values + s, length, context);
        frame->view = view;
        s += length - 1;
    }
}
