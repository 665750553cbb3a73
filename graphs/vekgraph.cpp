// The exported graph entry points: the line-statistics data block and its
// drawing at 960 x 600, and the argument checks in front of the three other
// renderers, which always write PNG.
#include <cstddef>
#include <ctime>

#include "graphs/graphs_private.h"

namespace
{

constexpr int32_t kGraphWidth = 960;
constexpr int32_t kGraphHeight = 600;
constexpr int32_t kPng = 1;

// A new data block: stamped now, released by VekDrawGraph after drawing.
void setDefaults(VekData *data)
{
    data->time = int32_t(uint32_t(std::time(nullptr))); // read back as unsigned
    data->flags = VEK_FLAG_RELEASE;
}

} // namespace

extern "C" {

VEKG_API VekData *VekAllocData(void)
{
    return vekAllocRecord(setDefaults, __FILE__, __LINE__);
}

VEKG_API int32_t VekDrawGraph(const char *baseName, VekData *data)
{
    if (!data)
        return vekFail(EINVAL);
    const int32_t status = GrTest(baseName, kGraphWidth, kGraphHeight, kPng, data);
    if (data->flags & VEK_FLAG_RELEASE)
        slab_cbcontext_free(data, __FILE__, __LINE__);
    return status;
}

VEKG_API void CreateImage(void) {}

VEKG_API int32_t ZovCreateImage(const char *baseName, int32_t width, int32_t height,
                                const char *unitText, uint32_t mode, int32_t interval,
                                int32_t count, const int32_t *values)
{
    return ZovCreateImageAt(baseName, width, height, unitText, mode, interval, count, values,
                            int64_t(std::time(nullptr)));
}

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
    if (!baseName || count == 0 || mode >= 6)
        return vekFail(EINVAL);
    return GrZovCreateImageAt(baseName, width, height, kPng, unitText, mode, interval, count,
                              values, now);
}

VEKG_API int32_t ZovCreateTempImageAt(const char *baseName, int32_t width, int32_t height,
                                      const char *unitText, uint32_t mode, int32_t interval,
                                      int32_t count, int32_t *values, int64_t now)
{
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
    if (!baseName || count == 0)
        return vekFail(EINVAL);
    return GrPlcCreateImage(baseName, width, height, kPng, count, xValues, yValues, limitText,
                            xCaption, yCaption, title);
}

} // extern "C"
