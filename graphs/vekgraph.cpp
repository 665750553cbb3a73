// The exported graph entry points: the line-statistics data block and its
// drawing at 960 x 600, and the argument checks in front of the three other
// renderers, which always write PNG.
#include <cstddef>
#include <cstring>
#include <ctime>

#include "graphs/graphs_private.h"

namespace
{

constexpr int32_t kGraphWidth = 960;
constexpr int32_t kGraphHeight = 600;
// The renderers take this as their png argument, where 1 selects "<baseName>.png" and any other
// value selects BMP.
constexpr int32_t kPng = 1;

// A new data block: stamped now, released by VekDrawGraph after drawing.
void setDefaults(VekData *data)
{
    data->time = int32_t(uint32_t(std::time(nullptr))); // read back as unsigned
    data->flags = VEK_FLAG_RELEASE;
}

#define VEK_FIELD_END(field) uint16_t(offsetof(VekOptions, field) + sizeof(VekOptions::field))

// Where each field before the thresholds ends, in order.
constexpr uint16_t kFieldEnds[] = {
    VEK_FIELD_END(size),          VEK_FIELD_END(now),     VEK_FIELD_END(decimalMark),
    VEK_FIELD_END(compression),   VEK_FIELD_END(scale),   VEK_FIELD_END(theme),
    VEK_FIELD_END(legend),        VEK_FIELD_END(summary), VEK_FIELD_END(grow),
    VEK_FIELD_END(title),         VEK_FIELD_END(caption), VEK_FIELD_END(hasLower),
    VEK_FIELD_END(hasUpper),      VEK_FIELD_END(lower),   VEK_FIELD_END(upper),
    VEK_FIELD_END(thresholdCount)};

#undef VEK_FIELD_END

constexpr size_t kFirstThreshold = offsetof(VekOptions, thresholds);

// The bytes of a caller's record of this size that hold whole fields (each threshold one):
// a size that ends inside a field (half a pointer) leaves that field at its default.
size_t wholeFieldBytes(uint32_t size)
{
    if (size >= kFirstThreshold)
        return kFirstThreshold +
               (size - kFirstThreshold) / sizeof(VekThreshold) * sizeof(VekThreshold);
    size_t bytes = 0;
    for (uint16_t end : kFieldEnds)
        bytes = end <= size ? end : bytes;
    return bytes;
}

// An empty title or caption is none: it takes no line.
const char *noneIfEmpty(const char *text)
{
    return text && text[0] ? text : nullptr;
}

// The request of a VekDraw entry: its target and the options it was given;
// false (reason EINVAL) for options the library cannot read.
bool requestOf(const VekTarget *target, const VekOptions *options, GrRequest *request)
{
    if (!target)
        return false;
    VekOptions o = {}; // every field's default is 0
    o.size = sizeof o;
    size_t known = sizeof o;
    if (options) {
        if (options->size > sizeof o || options->size < sizeof options->size)
            return false;
        known = wholeFieldBytes(options->size); // the fields the caller knows
        std::memcpy(&o, options, known);
    }
    if (o.decimalMark != 0 && o.decimalMark != '.' && o.decimalMark != ',')
        return false;
    const bool named =
        o.compression >= VEK_COMPRESSION_DEFAULT && o.compression <= VEK_COMPRESSION_SMALL;
    const bool level =
        o.compression >= VEK_COMPRESSION_LEVEL(0) && o.compression <= VEK_COMPRESSION_LEVEL(9);
    if (!named && !level)
        return false;
    if (o.scale < 0 || o.scale > 4 || (o.theme != VEK_THEME_LIGHT && o.theme != VEK_THEME_DARK))
        return false;
    if (o.thresholdCount < 0 || o.thresholdCount > VEK_MAX_THRESHOLDS)
        return false;
    if (o.hasLower && o.hasUpper && o.lower >= o.upper)
        return false;
    // Field by field into the caller's record (a GrRequest as constructed: no notes).
    request->target = *target;
    request->now = o.now != 0 ? o.now : int64_t(std::time(nullptr));
    request->decimalMark = o.decimalMark;
    request->compression = o.compression;
    request->scale = o.scale != 0 ? o.scale : 1;
    request->theme = o.theme;
    GrNotes &notes = request->notes;
    notes.legend = o.legend;
    notes.summary = o.summary;
    notes.grow = o.grow;
    notes.title = noneIfEmpty(o.title);
    notes.caption = noneIfEmpty(o.caption);
    notes.hasLower = o.hasLower;
    notes.hasUpper = o.hasUpper;
    notes.lower = o.lower;
    notes.upper = o.upper;
    // Thresholds beyond the caller's record are not there.
    const int32_t given =
        known > kFirstThreshold ? int32_t((known - kFirstThreshold) / sizeof(VekThreshold)) : 0;
    notes.thresholdCount = o.thresholdCount < given ? o.thresholdCount : given;
    for (int32_t k = 0; k < notes.thresholdCount; ++k)
        notes.thresholds[k] = o.thresholds[k];
    return true;
}

} // namespace

extern "C" {

VEKG_API VekData *VekAllocData(void)
{
    return vekAllocRecord(setDefaults, __FILE__, __LINE__);
}

// With VEK_FLAG_RELEASE set, the block must come from the slab allocator and is gone on return,
// even when drawing failed. Without the flag it stays with the caller, but GrTest has changed its
// BER and fill series in place.
VEKG_API int32_t VekDrawGraph(const char *baseName, VekData *data)
{
    if (!data)
        return vekFail(EINVAL);
    const int32_t status = GrTest(baseName, kGraphWidth, kGraphHeight, kPng, data);
    // Release comes last because GrTest reads the block; the result is already held in status.
    if (data->flags & VEK_FLAG_RELEASE)
        slab_cbcontext_free(data, __FILE__, __LINE__);
    return status;
}

VEKG_API void CreateImage(void) {}

VEKG_API int32_t ZovCreateImage(const char *baseName, int32_t width, int32_t height,
                                const char *unitText, uint32_t mode, int32_t interval,
                                int32_t count, const int32_t *values)
{
    // The clock is read here once; argument checks are left to ZovCreateImageAt.
    return ZovCreateImageAt(baseName, width, height, unitText, mode, interval, count, values,
                            int64_t(std::time(nullptr)));
}

// values is not const because the renderer shifts negative samples in place.
VEKG_API int32_t ZovCreateTempImage(const char *baseName, int32_t width, int32_t height,
                                    const char *unitText, uint32_t mode, int32_t interval,
                                    int32_t count, int32_t *values)
{
    return ZovCreateTempImageAt(baseName, width, height, unitText, mode, interval, count, values,
                                int64_t(std::time(nullptr)));
}

VEKG_API int32_t ZovCreateImageAt(const char *baseName, int32_t width, int32_t height,
                                  const char *unitText, uint32_t mode, int32_t interval,
                                  int32_t count, const int32_t *values, int64_t now)
{
    // mode is unsigned, so a caller's -1 arrives as 4294967295 and is refused along with 6 and
    // above.
    if (!baseName || count == 0 || mode >= 6)
        return vekFail(EINVAL);
    return GrZovCreateImageAt(baseName, width, height, kPng, unitText, mode, interval, count,
                              values, now);
}

VEKG_API int32_t ZovCreateTempImageAt(const char *baseName, int32_t width, int32_t height,
                                      const char *unitText, uint32_t mode, int32_t interval,
                                      int32_t count, int32_t *values, int64_t now)
{
    // Modes 4 and 5, accepted by ZovCreateImageAt, are refused here.
    if (!baseName || count == 0 || mode >= 4)
        return vekFail(EINVAL);
    return GrZovCreateTempImageAt(baseName, width, height, kPng, unitText, mode, interval, count,
                                  values, now);
}

VEKG_API int32_t PlcCreateImage(const char *baseName, int32_t width, int32_t height, int32_t count,
                                const uint16_t *xValues, const uint16_t *yValues,
                                const char *limitText, const char *xCaption, const char *yCaption,
                                const char *title)
{
    // Refused before the renderer runs, so no picture is started.
    if (!baseName || count == 0)
        return vekFail(EINVAL);
    return GrPlcCreateImage(baseName, width, height, kPng, count, xValues, yValues, limitText,
                            xCaption, yCaption, title);
}

VEKG_API int32_t VekDrawWeek(const VekTarget *target, int32_t width, int32_t height,
                             const VekData *data, const VekOptions *options)
{
    GrRequest request;
    if (!data || !requestOf(target, options, &request))
        return vekFail(EINVAL);
    // The renderer converts the error series and clamps the fill series in place: it draws a copy.
    VekData *copy = static_cast<VekData *>(vekAllocZeroed(sizeof *copy, __FILE__, __LINE__));
    if (!copy)
        return -1;
    *copy = *data;
    const int32_t status = GrDrawWeek(request, width, height, copy);
    slab_cbcontext_free(copy, __FILE__, __LINE__);
    return status;
}

VEKG_API int32_t VekDrawHistory(const VekTarget *target, int32_t width, int32_t height,
                                const char *unitText, uint32_t mode, int32_t interval,
                                int32_t count, const int32_t *values, const VekOptions *options)
{
    GrRequest request;
    if (count == 0 || mode >= 6 || !requestOf(target, options, &request))
        return vekFail(EINVAL);
    return GrDrawHistory(request, width, height, unitText, mode, interval, count, values);
}

VEKG_API int32_t VekDrawTemperature(const VekTarget *target, int32_t width, int32_t height,
                                    const char *unitText, uint32_t mode, int32_t interval,
                                    int32_t count, const int32_t *values, const VekOptions *options)
{
    GrRequest request;
    if (count == 0 || mode >= 4 || !requestOf(target, options, &request))
        return vekFail(EINVAL);
    return GrDrawTemperature(request, width, height, unitText, mode, interval, count, values,
                             nullptr);
}

VEKG_API int32_t VekDrawPowerline(const VekTarget *target, int32_t width, int32_t height,
                                  int32_t count, const uint16_t *xValues, const uint16_t *yValues,
                                  const char *limitText, const char *xCaption, const char *yCaption,
                                  const char *title, const VekOptions *options)
{
    GrRequest request;
    if (count == 0 || !requestOf(target, options, &request))
        return vekFail(EINVAL);
    return GrDrawPowerline(request, width, height, count, xValues, yValues, limitText, xCaption,
                           yCaption, title);
}

} // extern "C"
