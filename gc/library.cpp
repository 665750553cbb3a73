// What the library says about itself: its own version, and the reason of the
// last failed call on the calling thread (an errno code, 0 after a success).
#include "gc/gc_private.h"

namespace
{

thread_local int32_t t_lastError = 0;

} // namespace

void vekSetLastError(int32_t code)
{
    t_lastError = code;
}

int32_t vekFail(int32_t code)
{
    t_lastError = code;
    return -1;
}

extern "C" {

VEKG_API int32_t VekLastError(void)
{
    return t_lastError;
}

VEKG_API const char *VekVersion(void)
{
    return VEKG_VERSION_STRING;
}

} // extern "C"
