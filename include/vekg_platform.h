/* libvekg - the platform allocator the library draws all its memory from.
 *
 * On the device these three functions belong to the platform utility library.
 * On a host libvekg carries its own implementation (build option
 * VEKG_BUILTIN_ALLOCATOR, on by default) on top of malloc, calloc and free.
 * Every call names the calling source module and line.
 */
#ifndef VEKG_PLATFORM_H
#define VEKG_PLATFORM_H

#include <stdint.h>

#ifndef VEKG_API
#if defined(VEKG_BUILDING) && defined(__GNUC__)
#define VEKG_API __attribute__((visibility("default")))
#else
#define VEKG_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Allocate size bytes (contents undefined); null when no memory is left. */
VEKG_API void *slab_dmalloc(uint32_t size, const char *module, int32_t line);
/* Allocate count * size zeroed bytes; null when out of memory or when the product overflows. */
VEKG_API void *slab_dcalloc(uint32_t count, uint32_t size, const char *module, int32_t line);
/* Release a block obtained from slab_dmalloc or slab_dcalloc. */
VEKG_API void slab_cbcontext_free(void *block, const char *module, int32_t line);

#ifdef __cplusplus
}
#endif

#endif /* VEKG_PLATFORM_H */
