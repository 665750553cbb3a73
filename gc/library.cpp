// What the library says about itself: its own version, and the reason of the
// last failed call on the calling thread (an errno code, 0 after a success);
// and the zeroed allocation that records ENOMEM as that reason.
#include <cerrno>
#include <cstring>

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

void *vekAllocZeroed(uint32_t size, const char *file, int32_t line)
{
    void *block = slab_dmalloc(size, file, line);
    if (!block) {
        vekSetLastError(ENOMEM);
        return nullptr;
    }
    vekSetLastError(0);
    std::memset(block, 0, size);
    return block;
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
