// Rectangle helpers: normalise, centre on a rectangle or a point, grow.
// Calls no slot. Halving is an arithmetic shift right (rounds toward minus
// infinity); sums are formed in 64 bits so extreme coordinates cannot overflow.
#include "include/vekg.h"

namespace
{

// Centre column (or row) of the span lo..hi.
int64_t centreOf(int32_t lo, int32_t hi)
{
    return (int64_t(lo) + hi) >> 1;
}

// Moves lo..hi so that its centre becomes the centre of refLo..refHi.
void centreSpan(int32_t &lo, int32_t &hi, int32_t refLo, int32_t refHi)
{
    const int64_t offset = centreOf(refLo, refHi) - centreOf(lo, hi);
    lo = int32_t(lo + offset);
    hi = int32_t(hi + offset);
}

} // namespace

extern "C" {

VEKG_API void NormRect(GRect *r)
{
    if (!r)
        return;
    if (r->right < r->left)
        r->right = r->left;
    if (r->bottom < r->top)
        r->bottom = r->top;
}

VEKG_API void CenterRectH(GRect *r, const GRect *ref)
{
    if (!r || !ref)
        return;
    centreSpan(r->left, r->right, ref->left, ref->right);
}

VEKG_API void CenterRectV(GRect *r, const GRect *ref)
{
    if (!r || !ref)
        return;
    centreSpan(r->top, r->bottom, ref->top, ref->bottom);
}

VEKG_API void CenterRect(GRect *r, const GRect *ref)
{
    CenterRectH(r, ref);
    CenterRectV(r, ref);
}

VEKG_API void CenterRectToPoint(GRect *r, const GPoint *p)
{
    if (!r || !p)
        return;
    const GRect ref = {p->x, p->y, p->x, p->y};
    CenterRectH(r, &ref);
    CenterRectV(r, &ref);
}

VEKG_API void ExtendRect(GRect *dst, const GRect *src, int32_t amount)
{
    if (!dst || !src)
        return;
    // Read the source completely first: dst and src may be the same rectangle.
    const GRect s = *src;
    dst->left = int32_t(int64_t(s.left) - amount);
    dst->top = int32_t(int64_t(s.top) - amount);
    dst->right = int32_t(int64_t(s.right) + amount);
    dst->bottom = int32_t(int64_t(s.bottom) + amount);
}

} // extern "C"
