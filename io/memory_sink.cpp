// The memory sink: a picture's bytes gathered in one block that grows by
// doubling, from the platform allocator.
#include <cerrno>
#include <cstring>

#include "include/vekg.h"

namespace
{

constexpr size_t kFirstCapacity = 4096;
constexpr size_t kMaxCapacity = UINT32_MAX; // the allocator's largest block

// Room for at least need bytes; false (errno ENOMEM) when there is none.
bool reserve(VekBuffer *buffer, size_t need)
{
    if (need <= buffer->capacity)
        return true;
    size_t capacity = buffer->capacity ? buffer->capacity : kFirstCapacity;
    while (capacity < need && capacity <= kMaxCapacity / 2)
        capacity *= 2;
    if (capacity < need)
        capacity = need;
    uint8_t *block =
        capacity > kMaxCapacity
            ? nullptr
            : static_cast<uint8_t *>(slab_dmalloc(uint32_t(capacity), __FILE__, __LINE__));
    if (!block) {
        errno = ENOMEM;
        return false;
    }
    if (buffer->size)
        std::memcpy(block, buffer->data, buffer->size);
    if (buffer->data)
        slab_cbcontext_free(buffer->data, __FILE__, __LINE__);
    buffer->data = block;
    buffer->capacity = capacity;
    return true;
}

} // namespace

extern "C" {

VEKG_API int32_t VekBufferWrite(void *context, const void *data, size_t size)
{
    VekBuffer *buffer = static_cast<VekBuffer *>(context);
    if (!buffer || (!data && size)) {
        errno = EINVAL;
        return -1;
    }
    if (size > SIZE_MAX - buffer->size) {
        errno = ENOMEM;
        return -1;
    }
    if (!reserve(buffer, buffer->size + size))
        return -1;
    if (size)
        std::memcpy(buffer->data + buffer->size, data, size);
    buffer->size += size;
    return 0;
}

VEKG_API void VekBufferFree(VekBuffer *buffer)
{
    if (!buffer)
        return;
    if (buffer->data)
        slab_cbcontext_free(buffer->data, __FILE__, __LINE__);
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->capacity = 0;
}

} // extern "C"
